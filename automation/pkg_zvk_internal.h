// What the files of the system package ZVK share.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "automation/xc_registry.h"

namespace zvk {

// Records a host error as the job's last one (the device status reports it).
void zvk_host_error(uint32_t code);

// The static text result shared by GetErrorMsg, REG_NET_CARDS and
// REG_LIST_PKT_LINKS: at most 255 characters and a NUL.
extern char zvk_text_result[256];
void zvk_set_text_result(std::string_view text);

// The wake-up function of the wait record: any thread may call it.
extern "C" void zvk_wake(uint32_t code);
// LONGWAIT: waits, pumping, until a wake-up comes; returns its code and
// takes it.  Interruptible: a pending job interrupt ends the wait and is
// raised once the call is back.
int32_t zvk_longwait(int32_t interruptible);

// GetVersionInfo (pkg_zvk_version.cpp).
int32_t zvk_getversioninfo(const char* file, const char* path, unsigned char* value);

// The packet-driver service's registration (pkg_zvk_pktlink.cpp).
int32_t zvk_reg_set_pkt_link(const char* name, int32_t* step, int32_t* state);
int32_t zvk_reg_del_pkt_link(const char* name, int32_t* step);
const char* zvk_reg_list_pkt_links(int32_t* error);
const char* zvk_reg_net_cards(int32_t* error);

// Adds the profile and registry functions (pkg_zvk_profile.cpp).
void zvk_profile_functions(std::vector<xc_fn_spec>* fns);

// Adds the client server's request reader (pkg_zvk_csread.cpp).
void zvk_csread_functions(std::vector<xc_fn_spec>* fns);

}  // namespace zvk
