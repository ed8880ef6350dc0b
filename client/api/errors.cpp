// The M error names the server's error texts begin with, and their numbers.
#include "client/api/errors.h"

#include <cstring>

#include "client/api/decorated.h"
#include "client/api/include/zvkapi.h"

namespace m::client_api {
namespace {

// One row of the lookup. The name keeps its closing bracket, so "<VER>" cannot match a longer name
// that merely starts with VER.
struct ErrorRow {
    const char* name;
    int32_t number;
};

// Searched in this order; the first name the text begins with wins.
constexpr ErrorRow kErrors[] = {
    {"<SBSCR>", 10028}, {"<NAKED>", 10051},  {"<PROT >", 10052},  {"<UNDEF>", 10053},  {"<PGMOV>", 10054},
    {"<STKOV>", 10055}, {"<NOSIB>", 10023},  {"<SYNTX>", 10057},  {"<NOPGM>", 10058},  {"<MXSTR>", 10034},
    {"<DKSER>", 10060}, {"<DKHER>", 10061},  {"<CMMND>", 10062},  {"<FUNCT>", 10063},  {"<INDER>", 10064},
    {"<DIVER>", 10066}, {"<DKFUL>", 10067},  {"<LINER>", 10068},  {"<MERGE>", 10069},  {"<MODER>", 10070},
    {"<MXMEM>", 10071}, {"<MXNUM>", 10072},  {"<NODEV>", 10073},  {"<NOPEN>", 10074},  {"<SYSTM>", 10075},
    {"<DDPER>", 10076}, {"<BADCH>", 10077},  {"<ASYNC>", 10078},  {"<BKERR>", 10079},  {"<DKRES>", 10080},
    {"<DPARM>", 10081}, {"<EXPER>", 10082},  {"<INHIB>", 10083},  {"<ISYNT>", 10084},  {"<MTERR>", 10086},
    {"<NOSYS>", 10087}, {"<NOUCI>", 10088},  {"<PCERR>", 10089},  {"<PLDER>", 10090},  {"<VWERR>", 10091},
    {"<ZCALL>", 10092}, {"<ZCERR>", 10093},  {"<ZSAVE>", 10094},  {"<ZSVGP>", 10095},  {"<TPROC>", 10096},
    {"<DSCON>", 10097}, {"<CLOBR>", 10098},  {"<PART>", 10044},   {"<VER>", 10045},    {"<INVR>", 10046},
    {"<ALLOW>", 10047}, {"<PASSWD>", 10009}, {"<NOPART>", 10014}, {"<NOPORT>", 10036},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(sizeof kErrors / sizeof kErrors[0] == 54);

}  // namespace

int32_t error_number_of(const char* text) {
    if (!text) return ZVK_E_UNKNOWN_ERROR;
    // The comparison stops at the row name's length, so whatever follows the bracket is ignored:
    // "<LINER>..." gives 10068. A shorter text ends the comparison at its terminator.
    for (const ErrorRow& row : kErrors)
        if (std::strncmp(text, row.name, std::strlen(row.name)) == 0) return row.number;
    // An empty text, a leading space or lower-case letters also end here, since the match is exact
    // from the first byte.
    return ZVK_E_UNKNOWN_ERROR;
}

}  // namespace m::client_api

extern "C" int32_t ZVK_ERROR(const char* m_error_text) {
    return m::client_api::error_number_of(m_error_text);
}
// The alias attribute needs its target defined in this same source file under an unmangled name,
// hence the extern "C" definition above.
ZVK_DECORATED(ZVK_ERROR, _zvk_error);
