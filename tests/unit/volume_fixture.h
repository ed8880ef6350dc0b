// Shared set-up of the volume and cache tests: a scratch directory, volumes
// made with the volume tool's functions, and the start-up sequence of the
// database (options, db_open, pool, mount) with the alerts captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "database/cache.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "engine/startup.h"
#include "platform/host_file.h"
#include "platform/ui_alert.h"

namespace zvk::testing {

struct alert_log {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static std::vector<std::string>& captions() {
        static std::vector<std::string> c;
        return c;
    }
    static void capture(const char* text, const char* caption) {
        texts().emplace_back(text ? text : "");
        captions().emplace_back(caption ? caption : "");
    }
    static void clear() {
        texts().clear();
        captions().clear();
    }
};

class VolumeFixture : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/zvkvolXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        alert_log::clear();
        ui_set_alert_handler(&alert_log::capture);
        sys_status = 0;
        sys_flags = 0;
    }

    void TearDown() override {
        host_io_clear_faults();
        db_close_all();
        ui_set_alert_handler(nullptr);
        opt_reset();
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }

    std::string path(const char* name) const { return dir + "/" + name; }

    std::string make_volume(const char* name, uint32_t blocks, vol_create_opts o = {}) {
        std::string p = path(name);
        std::string err;
        EXPECT_EQ(vol_create(p.c_str(), blocks, o, &err), 0u) << err;
        return p;
    }

    // Parses the words as start-up options (after the program word).
    static void options(std::vector<std::string> words) {
        opt_reset();
        std::vector<char*> argv;
        static std::string zvk = "zvk";
        argv.push_back(zvk.data());
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        opt_parse(int(argv.size() - 1), argv.data());
    }

    // The start-up steps of the database: options, open, pool, mount.
    void start(std::vector<std::string> words, uint32_t buffers = 0) {
        options(std::move(words));
        db_open();
        uint32_t n = buffers ? buffers : uint32_t(param_num(P_BUFFERS));
        db_pool_init(n, buf_hash_mask_for(n < 64 ? 64 : n));
        ASSERT_EQ(vol_mount_label(), 0);
    }

    static std::vector<uint8_t> file_bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }

    static uint32_t u32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
};

}  // namespace zvk::testing
