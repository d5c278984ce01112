/* Drives the engine through its public header alone, compiled as C. */
#include "leasing.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    char text[256];
    LeasHandle leasing = LeasInitialize();
    LeasHandle loan = LaanInitialize();
    expect(leasing != 0 && loan != 0, "initialize");

    expect(LeasInput(leasing, "INVESTERING", "250000") == 0, "input");
    expect(LeasInput(leasing, NULL, NULL) == 0, "null input");
    expect(LeasGetResult(leasing, "EFFRNT", 0, text, sizeof text - 1) == 4, "missing start date");
    LeasGetError(4, text, sizeof text - 1);
    expect(strcmp(text, "Startdato ikke gitt") == 0, "error text");
    LeasGetError(1, text, sizeof text - 1);
    expect((unsigned char)text[6] == 0xE5, "Windows-1252 text");

    expect(LaanGetResult(loan, "NOSUCHKEY", 0, text, sizeof text - 1) == 0, "unknown key");
    expect(strcmp(text, "<Ukjent funksjon>") == 0, "unknown key text");
    expect(LaanGetResult(loan, "EFFRNT", 0, NULL, 0) == 9, "no object price");
    LaanGetError(9, text, 5);
    expect(strcmp(text, "Objek") == 0, "cut error text");

    expect(LeasGetVersion() == 100 && LaanGetVersion() == 100, "version");
    expect(Compare(0, loan, "FORLOP", text, sizeof text - 1) == -1, "compare without handle");

    LeasTerminate(leasing);
    LaanTerminate(loan);
    LeasTerminate(0);
    if (failures == 0) printf("ok\n");
    return failures == 0 ? 0 : 1;
}
