#include "Regional.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace chart {

namespace {

TRegional Current = {".", ""};

void Copy(char (&to)[8], const char *from) {
    const size_t n = from == nullptr ? 0 : strnlen(from, sizeof to - 1);
    if (n > 0) std::memcpy(to, from, n);
    to[n] = '\0';
}

struct LoadTime {
    LoadTime() { ReadRegional(); }
} TheLoadTime;

} // namespace

const TRegional &Regional() { return Current; }

void ReadRegional() {
    TRegional r = {".", ""};
#if defined(_WIN32)
    char buffer[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer) > 0) Copy(r.Decimal, buffer);
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buffer, sizeof buffer) > 0) Copy(r.Thousands, buffer);
#else
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user != static_cast<locale_t>(0)) {
        Copy(r.Decimal, nl_langinfo_l(RADIXCHAR, user));
        Copy(r.Thousands, nl_langinfo_l(THOUSEP, user));
        freelocale(user);
    }
#endif
    if (r.Decimal[0] == '\0') Copy(r.Decimal, ".");
    if (std::strcmp(r.Thousands, r.Decimal) == 0) r.Thousands[0] = '\0';
    Current = r;
}

} // namespace chart
