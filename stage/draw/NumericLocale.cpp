#include "NumericLocale.h"

#include <cstdlib>
#include <string>

namespace host {

void UseNeutralNumbers() {
    const char *all = std::getenv("LC_ALL");
    if (all != nullptr && all[0] != '\0') {
        const std::string value = all;
        for (const char *category : {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
                                     "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            setenv(category, value.c_str(), 1);
    }
    unsetenv("LC_ALL");
    setenv("LC_NUMERIC", "C", 1);
}

} // namespace host
