// The network driver table and the built-in "TCP/IP" entry, whose first
// initialisation loads the transport library and takes its driver record.
#include <cstdlib>
#include <cstring>

#include "base/transport.h"
#include "database/net/net.h"

namespace zvk {

int (*net_drv_notify)(net_link* link, net_circ* c, int event) = nullptr;

namespace {
net_driver empty_entry{};
}

// Until the first initialisation the table entry carries just its name and tcp_driver_init. That
// call overwrites the whole record, init pointer included, so later calls through the table reach
// the init of the library's record.
net_driver net_tcpip = {{'T', 'C', 'P', '/', 'I', 'P', 0, 0}, nullptr, nullptr, tcp_driver_init,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr};
net_driver* net_drivers[3] = {&empty_entry, &net_tcpip, nullptr};

void net_transport_bind() {
    tcp_ptrs.system_area = &net_system.options;
    tcp_ptrs.net_ctl = &net_control;
    net_control.drivers = reinterpret_cast<void**>(net_drivers);
}

int tcp_driver_init(net_link* link, net_ctl* ctl) {
    net_transport_bind();
    if (!tcp_load_transport()) return 1;
    // The copy must come before the init call below, which would otherwise be this same function
    // again.
    std::memcpy(&net_tcpip, tcp_driver_record(), sizeof net_tcpip);
    const int r = net_tcpip.init ? net_tcpip.init(link, ctl) : 1;
    // Set after the copy, which would have overwritten both fields, and left alone when init
    // fails.
    if (r == 0) {
        net_tcpip.agents = kNetAgents;
        net_tcpip.notify = net_drv_notify;
    }
    return r;
}

net_link* net_link_new(net_driver* driver) {
    auto* l = static_cast<net_link*>(std::calloc(1, sizeof(net_link)));
    if (!l) return nullptr;
    l->driver = driver;
    l->byte103 = 6;
    return l;
}

}  // namespace zvk
