// INI text as the private-profile calls read and edit it. The text comes back byte for byte,
// every key listed can be read, and a value written can be read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_machine.h"
#include "profile_document.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));
    win::profile::Document document(text);
    Check(document.Content() == text, "the text does not come back unchanged");

    const auto sections = document.SectionNames();
    for (const std::string& section : sections)
        for (const std::string& key : document.KeyNames(section))
            Check(document.Value(section, key).has_value(), "a listed key cannot be read");

    const std::string section = sections.empty() ? std::string("Fuzz") : sections.front();
    document.Set(section, "FuzzKey", "written");
    Check(document.Value(section, "FuzzKey") == "written", "a written value does not read back");
    document.Set("FuzzSection", "FuzzKey", "new");
    Check(document.Value("FuzzSection", "FuzzKey") == "new", "a value in a new section does not read back");
    document.DeleteKey(section, "FuzzKey");
    document.DeleteSection(section);
    win::profile::Document reread(document.Content());
    Check(reread.Content() == document.Content(), "an edited text does not come back unchanged");
    return 0;
}
