#include "app/print/qt/prn_mng.h"

#include "support/folders.h"

namespace korvant::print {

TPrnMng::TPrnMng(TPrintSources sources) : TPrintFields(std::move(sources)) {}

std::filesystem::path TPrnMng::TemplatePath(int choice) const {
    const std::string name = TemplateFileName(choice);
    return print::TemplatePath(name, DataDir.empty() ? support::DataDir() : DataDir,
                               ProgramDir.empty() ? support::ProgramFolder() : ProgramDir);
}

}  // namespace korvant::print
