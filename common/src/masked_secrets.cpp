#include "common/masked_secrets.h"

#include "common/build_settings.h"

namespace common {

std::string MaskSecrets(std::string text) {
    for (const std::string secret : {settings::kPackagePassword, settings::kDbPassword}) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
            text.replace(at, secret.size(), "****");
    }
    return text;
}

}  // namespace common
