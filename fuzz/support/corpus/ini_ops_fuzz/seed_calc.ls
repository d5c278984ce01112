abcdefghijklmnopqrstuvwxyz012345[Kunde]
Navn=Ola Nordmann
Adresse=Storgata 1 \n 0150 Oslo

[Leasing]
PrisInklMva=250000
Rente=4,5
