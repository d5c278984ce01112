// korvant-cli calc --chart: the comparison chart written offscreen, its figures read back from
// the file and held against the engine's comparison of the same case, and the refusals.
#include <QImage>
#include <QString>

#include "app/calc/course_rows.h"
#include "app/ui/calc_grids.h"
#include "cli_test_util.h"
#include "platform/cp1252.h"
#include "tests/common/engine_case.h"

using namespace korvant::cli::test;
using korvant::ui::TCompareChartData;

namespace {

const fs::path kData = fs::path(KORVANT_TEST_DATA) / "calc";

// The figures stored with a chart: a title line, then "year;net;net;npv;npv" per year.
TCompareChartData ParseFigures(const std::string& text) {
    TCompareChartData data;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("År;", 0), 0u) << line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
        if (f.size() != 5) {
            ADD_FAILURE() << "line «" << line << "»";
            continue;
        }
        data.Years.push_back(f[0]);
        data.LeasingNet.push_back(std::stod(f[1]));
        data.LaanNet.push_back(std::stod(f[2]));
        data.LeasingNpvSum.push_back(std::stod(f[3]));
        data.LaanNpvSum.push_back(std::stod(f[4]));
    }
    return data;
}

}  // namespace

TEST_F(CliTest, CalcChartHoldsTheComparisonsYearlyValues) {
    const TRun r = run({"calc", (kData / "varebil.ls").string(), "--format", "csv", "--chart",
                        path("diagram.png")});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nsammenligning;A;"), std::string::npos);  // the figures as before

    const QImage image(QString::fromStdString(path("diagram.png")), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(900, 560));
    const TCompareChartData shown = ParseFigures(image.text("Description").toStdString());
    const TCompareChartData expected = korvant::ui::CompareChartData(
        korvant::calc::SplitCourseRows(korvant::test::EngineComparison(
            korvant::test::kVarebilLeasing, korvant::test::kVarebilLaan)));
    // Five years and a part: the lease starts in February.
    ASSERT_EQ(expected.Years.size(), 6u);
    EXPECT_EQ(shown.Years, expected.Years);
    EXPECT_EQ(shown.LeasingNet, expected.LeasingNet);
    EXPECT_EQ(shown.LaanNet, expected.LaanNet);
    EXPECT_EQ(shown.LeasingNpvSum, expected.LeasingNpvSum);
    EXPECT_EQ(shown.LaanNpvSum, expected.LaanNpvSum);
    EXPECT_NE(shown.LeasingNet, shown.LaanNet);

    // SVG by the suffix, with the same figures.
    const TRun svg = run({"calc", (kData / "varebil.ls").string(), "--chart", path("d.SVG")});
    ASSERT_EQ(svg.exit, 0) << svg.err;
    const std::string text = slurp(dir / "d.SVG");
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find(expected.Years[0] + ";"), std::string::npos);
    EXPECT_EQ(text.find("\x89PNG"), std::string::npos);
}

TEST_F(CliTest, CalcChartIsNotWrittenWhenTheComparisonCannotBeMade) {
    // A lease without term and duration is in fault.
    write("feil.ls", "[Leasing]\r\nPrisInklMva=250000\r\n");
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        int exit;
        const char* err;
    } cases[] = {
        {(kData / "ulike.ls").string(),
         {},
         1,
         "korvant-cli: diagrammet er ikke skrevet: Sammenligning kan ikke utføres. "
         "Forutsetningene er for ulike. Trykk på F5 for å utligne forskjellene\n"},
        {path("feil.ls"), {}, 1, "diagrammet er ikke skrevet: Sammenligning kan ikke utføres: et"},
        {(kData / "varebil.ls").string(), {"--chart", ""}, 2, "--chart mangler filnavn"},
        {(kData / "varebil.ls").string(), {"--chart"}, 2, "--chart mangler filnavn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write("diagram.png", "old");
        std::vector<std::string> args = {"calc", c.file, "--chart", path("diagram.png")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const TRun r = run(args);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(slurp(dir / "diagram.png"), "old");
    }
    // The calculation file itself is never the chart.
    write("kunde.ls", slurp(kData / "varebil.ls"));
    const TRun same = run({"calc", path("kunde.ls"), "--chart", dir.string() + "/./kunde.ls"});
    EXPECT_EQ(same.exit, 2);
    EXPECT_NE(same.err.find("--chart kan ikke skrive over beregningsfilen"), std::string::npos)
        << same.err;
    EXPECT_EQ(slurp(dir / "kunde.ls"), slurp(kData / "varebil.ls"));

    // A folder that does not exist: the reason, and nothing left behind.
    const TRun r =
        run({"calc", (kData / "varebil.ls").string(), "--chart", path("mangler/diagram.png")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("kan ikke skrive diagrammet «" + path("mangler/diagram.png") + "»: "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "mangler"));
}
