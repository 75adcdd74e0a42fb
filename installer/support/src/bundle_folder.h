// The folder a support bundle is gathered in before it is zipped: its text files and the
// list of what could not be had (missing.txt).
#pragma once

#include <string>
#include <vector>

namespace installer {

class BundleFolder {
public:
    // folder: an existing, empty Windows folder (GBK), without a trailing backslash.
    explicit BundleFolder(std::string folder) : folder_(std::move(folder)) {}

    // A text file of the bundle from GBK lines: UTF-8 with a byte order mark and CR LF line
    // ends, as the setup log is, so that Notepad on any PC shows the Chinese names. The name
    // may hold folders ("logs\a.log"); they are made. False (and a missing line) when it
    // cannot be written.
    bool WriteText(const std::string& name, const std::vector<std::string>& lines);
    // A file of the bundle with exactly these bytes.
    bool WriteBytes(const std::string& name, const std::string& bytes);

    // One line of missing.txt: what is not in the bundle, and why (GBK).
    void Missing(const std::string& what, const std::string& why);
    const std::vector<std::string>& MissingLines() const { return missing_; }
    // Writes missing.txt, empty when nothing is missing.
    bool WriteMissing();

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::vector<std::string> missing_;
};

}  // namespace installer
