// The packages whose functions other parts of the system provide: MWAPI
// and MWIN.  Their names and signatures are registered here so that calls
// are checked and found; the layers that implement the functions give them
// their entry points at start-up (xc_set_entry).  A function still without
// one raises <XCALL> with stage 1004.
#include "automation/xc_registry.h"

namespace zvk {
namespace {

// MWIN's INPUTBOX shows nothing and always answers the empty text.
const char* mwin_inputbox(const char*, const char*, const char*, int32_t, int32_t, const char*, int32_t) {
    // The literal has static storage, so the pointer stays good after the return and nobody has to
    // free it.
    return "";
}

}  // namespace

// INPUTBOX is the one function here that arrives with its entry point; MSGBOX and the two file
// dialogs are registered with a null one and depend on a later xc_set_entry.
xc_pkg* xc_package_mwin() {
    // OPENFILE and SAVEFILE share this list, so an edit changes both. The numbers after @ are 1 to
    // 9, each used once, and differ from the order of writing: the hidden 260 is written last but
    // numbered 2, right behind the text[260] numbered 1. That 260 repeats the buffer's size, so
    // the two must change together.
    const std::vector<const char*> file_dialog = {"inout text[260]@1", "in text=@4", "in uint=0@6",
                                                  "inout &int=0@3",    "in text=@7", "in text=@8",
                                                  "in text=@9",        "in int=0@5", "hidden in int=260@2"};
    // The cast to void* drops the C type, so the compiler cannot compare mwin_inputbox with its
    // signature. The seven entries must follow its parameters by hand: three texts, two ints, a
    // text, an int.
    return xc_package_build("MWIN",
                            {
                                {"INPUTBOX",
                                 "text*",
                                 {"in text", "in text", "in text", "in int", "in int", "in text", "in int"},
                                 reinterpret_cast<void*>(mwin_inputbox)},
                                {"MSGBOX",
                                 "uint",
                                 {"in text", "in int=0", "in text=", "in text=", "in int=0", "in uint=0"},
                                 nullptr},
                                {"OPENFILE", "int", file_dialog, nullptr},
                                {"SAVEFILE", "int", file_dialog, nullptr},
                            });
}

// Every entry point in this table is null, so the signature strings are what an implementing
// function has to agree with in argument order and types.
xc_pkg* xc_package_mwapi() {
    // A text16 argument is counted, not ended by a zero: the functions of package ZVK read its
    // length from two bytes, low byte first, so 300 bytes of text begin with 44 and 1. What
    // follows = is the default, and a comma in it belongs to the text: Beep takes one argument,
    // not two.
    return xc_package_build(
        "MWAPI", {
                     {"AnsiToOem", "text16*", {"in text16"}, nullptr},
                     {"Beep", "none", {"in text16=M,DEFAULT"}, nullptr},
                     {"ClientEnd", "none", {}, nullptr},
                     {"ClientEndEvent", "int", {}, nullptr},
                     {"ClientGetEvent", "int", {"out text16[4092]"}, nullptr},
                     {"ClientRead", "int", {"out text16[4092]"}, nullptr},
                     {"ClientWrite", "int", {"in text16"}, nullptr},
                     {"Close", "none", {}, nullptr},
                     {"CloseCustomStorage", "none", {}, nullptr},
                     {"ConvertPoint", "text*", {"in text", "in text", "in text16"}, nullptr},
                     {"CopyStreamToStorage", "int", {"in text", "in text", "in text"}, nullptr},
                     {"CreateCustomStorage", "int", {"in text"}, nullptr},
                     {"DeleteFromStorage", "int", {"in text"}, nullptr},
                     {"EnumStorage", "long", {}, nullptr},
                     {"GetControlBitmap", "long", {"in text16", "out text16[4092]"}, nullptr},
                     {"GetHWND", "long", {"in text16"}, nullptr},
                     {"IsStream", "int", {"in text"}, nullptr},
                     {"LocalKeyName", "text16*", {"in text16"}, nullptr},
                     {"MdiCascade", "long", {"in text16", "in long"}, nullptr},
                     {"MdiIconArrange", "long", {"in text16"}, nullptr},
                     {"MdiTile", "long", {"in text16", "in long", "in long"}, nullptr},
                     {"NextEnum", "long", {"out text16[4092]"}, nullptr},
                     {"OemToAnsi", "text16*", {"in text16"}, nullptr},
                     {"OpenCustomStorage", "int", {"in text"}, nullptr},
                     {"OpenCustomStorageRead", "int", {"in text"}, nullptr},
                     {"PDisplay", "int", {}, nullptr},
                     {"SendWindowMessage", "long", {"in ulong", "in ulong", "in ulong", "in long"}, nullptr},
                     {"ServerRead", "int", {"out text16[4092]"}, nullptr},
                     {"ServerRespond", "int", {"in text16"}, nullptr},
                     {"SetZOrder", "long", {"in text16", "in text16"}, nullptr},
                     {"Suspend", "int", {}, nullptr},
                     {"UpdateWindow", "long", {"in text16"}, nullptr},
                     {"Version", "text*", {}, nullptr},
                     {"WinHelp", "int", {"in text16", "in text16", "in text16="}, nullptr},
                     {"XShell", "int", {"in text16", "in text16="}, nullptr},
                 });
}

}  // namespace zvk
