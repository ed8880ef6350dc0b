// Where the circuits meet the serving side: the groups an accept offers,
// and the periodic call of both.
#include "database/net/net.h"
#include "database/network.h"

namespace zvk {

void net_offer_install() { net_offered_groups = net_offered; }

void net_periodic() {
    net_poll(1);
    net_server_poll(1);
}

}  // namespace zvk
