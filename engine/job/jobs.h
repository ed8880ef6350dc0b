// Creating and running the console job: set-up, the direct-mode loop,
// running one line of source, and the orderly end of the job.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/job/job.h"

namespace zvk {

struct io_services;

void job_init(job_rec* j);
char* job_areas(job_rec* j, char* block);
void job_areas_free(job_rec* j);
int job_setup(uint16_t ucivol, const char* logon_label, const char* logon_routine);
void startup_job_setup(job_rec* j);
[[noreturn]] void logon_job();
[[noreturn]] void job_main();
void run_line(const char* text, size_t len);
[[noreturn]] void job_halt();
void brk_enable(bool on);
// The job fields and notices the device layer takes at dev_table_init.
const io_services& job_io_services();

// The "!" and "?" line rewrites of the direct-mode loop; the result is
// written at stap (which advances).  Returns the new length, or the
// original line untouched when no rewrite applies.
size_t direct_rewrite(const char* line, size_t len, const char** out);

// Install the line executor as the executor hook (and the saved hook).
void exec_hook_install();

}  // namespace zvk
