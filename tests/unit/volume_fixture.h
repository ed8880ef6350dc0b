// Shared set-up of the volume and cache tests: a scratch directory, volumes
// made with the volume tool's functions, and the start-up sequence of the
// database (options, db_open, pool, mount) with the alerts captured; and a
// job of the test's own on one mounted volume for the global tests.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "database/cache.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "base/memory.h"
#include "base/stringstack.h"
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

// Makes a volume file of `blocks` blocks and goes through the start-up
// steps of the database on it (options, open, a pool of 256 buffers,
// mount), as a test job's own fixture needs it.
inline void make_and_mount(const std::string& vol, uint32_t blocks) {
    std::string err;
    ASSERT_EQ(vol_create(vol.c_str(), blocks, vol_create_opts{}, &err), 0u) << err;
    opt_reset();
    std::string zvk = "zvk", db = "+ZVKDBXX=" + vol;
    char* argv[] = {zvk.data(), db.data(), nullptr};
    opt_parse(2, argv);
    db_open();
    db_pool_init(256, buf_hash_mask_for(256));
    ASSERT_EQ(vol_mount_label(), 0);
}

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

// One volume made and mounted (256 buffers) for a job of the test's own:
// UCI 1, its naked indicators and update path, and a string area of
// AreaSize bytes.  The job and the string stack that were current come
// back at the end.
template <size_t AreaSize>
class MountedJobFixture : public VolumeFixture {
protected:
    job_rec job_{};
    alignas(16) char area_[AreaSize];
    alignas(16) char nakeds_[1080];
    alignas(16) char updpath_[600];
    alignas(16) char rtnnaked_[360];
    std::string vol;

    // The volume's file name in the scratch directory and its blocks.
    virtual const char* volume_name() const = 0;
    virtual uint32_t blocks() = 0;
    // The buffers of the pool.
    virtual uint32_t buffers() { return 256; }

    void SetUp() override {
        VolumeFixture::SetUp();
        vol = make_volume(volume_name(), blocks());
        saved_job_ = cur_job;
        saved_account_ = part_current;
        saved_stap_ = stap;
        saved_base_ = stap_level_base;
        saved_limit_ = stap_limit;
        std::memset(nakeds_, 0, sizeof nakeds_);
        std::memset(rtnnaked_, 0, sizeof rtnnaked_);
        job_.ucivol = 1;
        job_.maxstr = 32768;
        job_.nakeds = reinterpret_cast<naked_ind*>(nakeds_);
        job_.curnaked = job_.nakeds;
        job_.rtnnaked = reinterpret_cast<naked_ind*>(rtnnaked_);
        job_.updpath[0] = job_.updpath[1] = job_.updpath[2] = updpath_;
        cur_job = &job_;
        part_current = &job_;
        stap_attach(area_, area_ + sizeof area_ - 512);
        start({"+ZVKDBXX=" + vol}, buffers());
    }

    void TearDown() override {
        cur_job = saved_job_;
        part_current = saved_account_;
        stap = saved_stap_;
        stap_level_base = saved_base_;
        stap_limit = saved_limit_;
        VolumeFixture::TearDown();
    }

    // SET ^name(sub)=value through the database, with the string stack
    // reset first.
    void set(const std::string& name, const std::string& sub, const std::string& value) {
        stap = stap_level_base;
        mval s, v;
        s.set_str(const_cast<char*>(sub.data()), uint16_t(sub.size()), 0);
        v.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        gref_build_name(name.data(), name.size(), &s, 1, GOP_SET, 0);
        gbl_set(&v);
    }

private:
    job_rec* saved_job_ = nullptr;
    part_account* saved_account_ = nullptr;
    char* saved_stap_ = nullptr;
    char* saved_base_ = nullptr;
    char* saved_limit_ = nullptr;
};

}  // namespace zvk::testing
