// What one install run changed among the product's shortcut files, so that the undo of the run
// can put each of them back as it was: a shortcut the run wrote where there was none goes, one it
// replaced or removed comes back with its earlier bytes. Held in memory for the run only (a
// shortcut file is a few hundred bytes).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace installer {

class ShortcutChanges {
public:
    // Keeps what is at path now (its bytes, or that there is no file), before the run writes or
    // removes it. Only the first call for a path counts (compared without regard to case). A
    // file that exists but cannot be read is not remembered: the undo leaves it alone.
    void Remember(const std::string& path);

    // Puts every remembered path back, then forgets them. A file that cannot be put back stays
    // as the run left it.
    void Undo();

    bool Empty() const { return before_.empty(); }

private:
    struct Earlier {
        std::string path;
        std::optional<std::string> bytes;
    };
    std::map<std::string, Earlier> before_;  // by the upper-cased path
};

}  // namespace installer
