// A console job for tests that run p-code: a job record with its string
// area, error areas and bottom frame, device 1 as $IO, and the output of
// device 1 captured.  Lines run as the direct-mode loop runs them: errors
// go through error processing, traps taken at the bottom frame run.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "devices/io.h"
#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "base/stringstack.h"

namespace zvk::test {

// The executor hook as a test found it: tests that install call points
// of their own save() it at the start and restore() it at the end.
struct SavedCommands {
    void save() { exec = exec_hook.load(); }
    void restore() const { exec_hook.store(exec); }
    exec_fn exec = exec_line;
};

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_job_ = cur_job;
        saved_account_ = part_current;
        saved_stap_ = stap;
        saved_base_ = stap_level_base;
        saved_limit_ = stap_limit;
        saved_complete_ = startup_complete;
        std::memset(&job_, 0, sizeof job_);
        job_init(&job_);
        job_.flags = JF_DIRECT | JF_INTR;
        job_.errstate = 0;
        job_.quantum = 1000;
        job_.strarea = area_;
        job_.strsize = sizeof area_;
        job_.stap_limit = area_ + sizeof area_ - 512;
        job_.errtext = zearea_;
        std::memset(zearea_, 0, sizeof zearea_);
        job_.err = reinterpret_cast<err_rec*>(&errrec_);
        std::memset(&errrec_, 0, sizeof errrec_);
        job_.partsize = 8u << 20;
        job_.maxstr = 32768;
        job_.maxblock = 32768;
        job_.prindev = 1;
        job_.jobno = 1;
        std::memset(&bottom_, 0, sizeof bottom_);
        bottom_.rtnframe = &bottom_;
        bottom_.savedbase = area_;
        bottom_.profmark = -1;
        job_.curframe = job_.handframe = &bottom_;
        cur_job = &job_;
        part_current = &job_;
        stap = stap_level_base = area_ + 16;
        stap_limit = job_.stap_limit;
        startup_complete = true;
        if (!dev_get(1)) dev_table_init(job_io_services());
        io_open(1, 0);
        io_use(1, 1, 0);
        // Each test starts at the left margin, whatever earlier tests wrote.
        dev_get(1)->x = 0;
        dev_get(1)->y = 0;
        exec_hook_install();
        locals_init();
    }

    void TearDown() override {
        ztrap_set(nullptr, nullptr, 0);
        etrap_set(nullptr, 0);
        ecode_add(nullptr, 0);
        frame_errrec_free(&bottom_);
        intr_reset();
        cur_locptr = nullptr;
        cur_clvntab = nullptr;
        cur_job = saved_job_;
        part_current = saved_account_;
        stap = saved_stap_;
        stap_level_base = saved_base_;
        stap_limit = saved_limit_;
        startup_complete = saved_complete_;
        // What M code of the test may have switched on stays with the test.
        lvl_trace_switch = false;
    }

    // Runs one direct-mode line (its traps included) and returns what
    // device 1 wrote.
    std::string direct(const std::string& line) {
        Capture cap;
        stap = stap_level_base = area_ + 16;
        char* text = area_ + 16;
        std::memcpy(text, line.data(), line.size());
        stap = stap_level_base = text + ((line.size() + 8) & ~size_t(7));
        lvframe* trap = nullptr;
        run_guarded([&] { run_line(text, line.size()); }, &trap);
        while (trap) {
            lvframe* f = trap;
            trap = nullptr;
            run_guarded([&] {
                if (trap_enter(f) == 0) trap_run(f);
            }, &trap);
        }
        job_.errstate &= uint16_t(~ES_IN_ERROR);
        return cap.text();
    }

    std::string ze() { return std::string(ze_text(), ze_length()); }
    std::string ecode() {
        mval v;
        ecode_get(&v);
        return std::string(v.str ? v.str : "", v.len);
    }

    // Captures what the process writes on its standard output.
    class Capture {
    public:
        Capture() {
            std::fflush(stdout);
            file_ = std::tmpfile();
            saved_ = dup(1);
            dup2(fileno(file_), 1);
        }
        ~Capture() { restore(); }
        std::string text() {
            restore();
            std::string out;
            std::rewind(file_);
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
            std::string clean;
            for (char c : out)
                if (c != '\r') clean += c;
            return clean;
        }
    private:
        void restore() {
            if (saved_ >= 0) {
                dup2(saved_, 1);
                close(saved_);
                saved_ = -1;
            }
        }
        std::FILE* file_;
        int saved_;
    };

    template <typename F>
    void run_guarded(F&& fn, lvframe** trap) {
        try {
            fn();
        } catch (const MError& e) {
            err_outcome o = err_process(e);
            if (o.status == RS_TRAP) *trap = o.frame;
            halted_ = o.status == RS_HALT;
        } catch (const TrapResume& t) {
            // An outcome that a level (DO, XECUTE) above passed out.
            if (t.to.status == RS_TRAP) *trap = t.to.frame;
            halted_ = t.to.status == RS_HALT;
        }
    }

    job_rec job_;
    lvframe bottom_;
    bool halted_ = false;
    alignas(8) char area_[65536];
    alignas(8) char zearea_[kErrTextArea + 8];
    alignas(8) err_rec errrec_;

private:
    job_rec* saved_job_ = nullptr;
    part_account* saved_account_ = nullptr;
    char* saved_stap_ = nullptr;
    char* saved_base_ = nullptr;
    char* saved_limit_ = nullptr;
    bool saved_complete_ = false;
};

// A job with no routine storage behind it: routines live only in the
// job's buffer, filled line by line with insert().
class RoutineJobFixture : public JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_store_ = rtn_store;
        rtn_store = rtn_store_ops{};
    }
    void TearDown() override {
        rtn_store = saved_store_;
        lvn_kill_all(&job_);
        rtn_state_free(&job_);
        JobFixture::TearDown();
    }
    void insert(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) rtn_insert(l.data(), l.size());
    }

    rtn_store_ops saved_store_{};
};

}  // namespace zvk::test
