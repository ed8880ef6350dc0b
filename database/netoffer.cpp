// The circuits' accept offers the groups that the serving side offers.
#include "database/net/net.h"
#include "database/network.h"

namespace zvk {

void net_offer_install() { net_offered_groups = net_offered; }

}  // namespace zvk
