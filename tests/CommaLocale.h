// The comma locale some tests read numbers and write labels in. `./run setup` registers it;
// a machine without it fails those tests with a message that says so, rather than skipping.
#pragma once

#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include <locale.h>

namespace testing_host {

constexpr const char *CommaLocale = "de_DE.UTF-8";

inline bool HaveCommaLocale() {
    locale_t l = newlocale(LC_ALL_MASK, CommaLocale, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    freelocale(l);
    return true;
}

#define REQUIRE_COMMA_LOCALE()                                                                              \
    ASSERT_TRUE(testing_host::HaveCommaLocale())                                                            \
        << "the locale " << testing_host::CommaLocale                                                       \
        << " is missing on this machine: `./run setup` adds it to /etc/locale.gen and runs locale-gen"

} // namespace testing_host
