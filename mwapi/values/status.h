// The outcome of a value parse and the window-system error each one becomes.
#pragma once

namespace zvk::mw {

// A parser answers ok or the window-system error code that the attribute
// node records; the engine bridge turns the code into the M error at the
// end of the command:
//   no_memory     -1  the engine error PGMOV
//   no_such_name  46  MWAPI: a subscript names nothing that exists or could
//                     be created (a create that carries a TYPE text where
//                     only keys are made: choices, table rows and columns)
//   bad_value     47  MWAPI: the attribute text is refused
//   no_such_item  48  MWAPI: the element or choice named does not exist
// A refused parse leaves the caller's value as it was, unless the codec
// says otherwise (the ICON, PTYPE and MARKER references reset on refusal).
enum class status : int {
    ok = 0,
    no_memory = -1,
    no_such_name = 46,
    bad_value = 47,
    no_such_item = 48,
};

// The numeric window-system code of a status (0 for ok).
constexpr int error_code(status s) { return static_cast<int>(s); }

}  // namespace zvk::mw
