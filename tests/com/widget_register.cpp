// Registers the test class in the settings root that $ZVK_SETTINGS names,
// for the transcripts that use it:
//   com_widget_register inproc         the in-process server library
//   com_widget_register local DIR      only the local server, serving from
//                                      the socket folder DIR
// Both give the ProgIDs ZvkTest.Widget.1 and ZvkTest.Widget; the library's
// registration also opens files named *.zwt.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "widget.h"

using namespace zvk::com;

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "inproc") == 0)
        return failed(register_server_library(COM_WIDGET_MODULE, false)) ? 1 : 0;
    if (argc >= 3 && std::strcmp(argv[1], "local") == 0) {
        ClassRegistration r;
        r.clsid = widget::kClsid;
        r.progid = widget::kProgId;
        r.version_independent_progid = widget::kVersionIndependent;
        r.description = "Object layer test widget";
        r.local_server = std::string(COM_WIDGET_SERVER) + " " + argv[2];
        return failed(class_register(r)) ? 1 : 0;
    }
    std::fprintf(stderr, "usage: com_widget_register inproc | local DIR\n");
    return 2;
}
