// zvkvol: the volume tool.  "zvkvol create FILE BLOCKS" writes a volume
// that zvkgui +ZVKDBXX=FILE mounts writable, holding a copy of the system
// routines of the built-in image ("--empty": none); "zvkvol image FILE"
// writes the built-in image itself; "zvkvol info FILE"
// prints the label fields and the sizes of the configuration block;
// "zvkvol config FILE NAME=value ..." changes those sizes; "zvkvol check FILE" walks every tree and map and
// prints what is damaged (exit code 0 sound, 1 damaged, 2 usage); "zvkvol
// disasm LINE" prints the p-code that an M line compiles to, one command a
// line.  "zvkvol bij FILE JOURNAL UNITS" makes a before-image journal
// that the volume starts at every start ("zvkvol bij FILE off": no more);
// both refuse to drop a rollback the old journal holds for the volume's
// next start unless given --discard; "zvkvol create FILE BLOCKS
// --bij=JOURNAL[:UNITS]" makes the volume with one.
//
// A volume group of two files: "zvkvol extend FIRST SECOND BLOCKS" writes
// the second file of FIRST's group; "zvkvol check FIRST SECOND" checks the
// two as one group.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/bij.h"
#include "database/check.h"
#include "database/volcreate.h"
#include "database/volextend.h"
#include "database/volume.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/disasm.h"
#include "engine/job/job.h"
#include "resources/image/builtin_image.h"

namespace {

int usage() {
    std::fputs(
        "usage: zvkvol create FILE BLOCKS [--name=VOL] [--uci=UCI] [--buffers=N]\n"
        "                                 [--stacksize=KB] [--stapsize=KB] [--partsize=KB]\n"
        "                                 [--appvol=APP] [--no-config] [--empty]\n"
        "                                 [--rtnorder=native|swapped|both]\n"
        "                                 [--bij=JOURNAL[:UNITS]] [--bij-units=UNITS]\n"
        "                                 (default 4096 units)\n"
        "       zvkvol image FILE\n"
        "       zvkvol extend FIRST SECOND BLOCKS [--appvol=APP]\n"
        "       zvkvol info FILE\n"
        "       zvkvol config FILE NAME=value ...   (BUFFERS, PARTSIZE, STACKSIZE, STAPSIZE)\n"
        "       zvkvol check FILE [SECOND]\n"
        "       zvkvol bij FILE JOURNAL UNITS [--discard]   (a fresh before-image journal of UNITS 8 KB "
        "units)\n"
        "       zvkvol bij FILE off [--discard]             (the volume forgets its journal)\n"
        "       zvkvol disasm LINE\n",
        stderr);
    return 2;
}

bool number(const char* text, uint32_t* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > 0xFFFFFFFFul) return false;
    *out = uint32_t(v);
    return true;
}

const char* option(const char* arg, const char* name) {
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
}

// Compiles LINE as a direct-mode line (outside any job) and prints its
// words and their disassembly.
int disasm_line(const char* text) {
    static char area[1 << 20];
    zvk::cur_job = nullptr;
    stap = area;
    zvk::stap_limit = area + sizeof area - 512;
    try {
        zvk::CompiledText ct = zvk::compile_text(text, std::strlen(text));
        const auto* words = reinterpret_cast<const uint16_t*>(ct.code);
        size_t count = size_t(reinterpret_cast<const uint16_t*>(ct.end) - words) + 1;
        for (size_t i = 0; i < count; ++i) std::printf("%s%04X", i ? " " : "", words[i]);
        std::printf("\n%s", zvk::disassemble(words, count).c_str());
    } catch (const zvk::MError& e) {
        std::fprintf(stderr, "zvkvol: the line does not compile: error %d,%d\n", e.cls, e.code);
        return 1;
    }
    return 0;
}

// "zvkvol extend FIRST SECOND BLOCKS [--appvol=APP]": writes SECOND, the
// second file of FIRST's volume group, its blocks numbered on from FIRST's
// capacity.  FIRST is read, never changed; zvkgui uses both files when
// started with +ZVKDBXX=FIRST +ZVKAPPLID=NAME +ZVKAPPLDB=SECOND.
int extend_volume(int argc, char** argv) {
    if (argc < 5) return usage();
    uint32_t blocks = 0;
    if (!number(argv[4], &blocks)) return usage();
    const char* appvol = nullptr;
    for (int i = 5; i < argc; ++i) {
        const char* v = option(argv[i], "--appvol=");
        if (!v) return usage();
        appvol = v;
    }
    std::string err;
    if (zvk::vol_extend(argv[2], argv[3], blocks, appvol, &err) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        return 1;
    }
    uint32_t made = zvk::vol_create_size(blocks);
    if (made != blocks)
        std::fprintf(stderr, "zvkvol: %u blocks, so that the last group holds its map block\n", unsigned(made));
    return 0;
}

// "zvkvol check FILE [SECOND]": walks every tree and map of the volume group
// of one file, or of two.
int check_volume(const char* first, const char* second) {
    zvk::check_options opt;
    opt.max_findings = 1000;
    opt.keep_nodes = false;
    zvk::volume_check c = zvk::check_volume_files(first, second, opt);
    for (const std::string& f : c.findings) std::printf("%s\n", f.c_str());
    if (!c.sound()) return 1;
    std::printf("%s%s%s: %zu blocks in use, %zu globals, %zu routines, no damage\n", first, second ? " + " : "",
                second ? second : "", c.blocks.size(), c.globals.size(), c.routines);
    return 0;
}

// "config FILE NAME=value ...": changes the sizes in the volume's
// configuration block; nothing is written unless every word is sound.
int config_command(int argc, char** argv) {
    if (argc < 4) return usage();
    zvk::vol_sizes s;
    std::string err;
    for (int i = 3; i < argc; ++i) {
        if (!zvk::vol_sizes_parse(argv[i], &s, &err)) {
            std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
            return 2;
        }
    }
    if (zvk::vol_config(argv[2], s, &err) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

// Makes a fresh before-image journal of UNITS units and records it (by its
// full path) in the volume's configuration, so that zvkgui starts it at
// every start.
int make_bij(const char* volume, const char* journal, uint32_t units) {
    std::string err;
    // The journal names the volume file it belongs to, so that no other
    // file (a copy of this one included) ever uses it.
    zvk::bij_owner owner;
    bool bound = false;
    if (zvk::vol_bij_owner(volume, &owner, &bound, &err) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        return 1;
    }
    if (zvk::bij_file_create(journal, units, &err, bound ? &owner : nullptr) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        return 1;
    }
    char* full = realpath(journal, nullptr);
    std::string name = full ? full : journal;
    std::free(full);
    if (zvk::vol_bij_record(volume, name.c_str(), &err) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        std::remove(journal);
        return 1;
    }
    return 0;
}

// "bij FILE JOURNAL UNITS": a fresh journal for the volume; "bij FILE off"
// forgets it.  A rollback the old journal holds for the volume's next
// start (a run that crashed) is never dropped without --discard.
int bij_command(int argc, char** argv) {
    std::string err;
    bool discard = false;
    if (argc > 4 && std::strcmp(argv[argc - 1], "--discard") == 0) {
        discard = true;
        --argc;
    }
    if (argc >= 4) {
        zvk::bij_pending p;
        if (zvk::vol_bij_pending(argv[2], &p, &err) != 0) {
            std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
            return 1;
        }
        if (p.pending && !discard) {
            std::fprintf(
                stderr,
                "zvkvol: the before-image journal %s holds a rollback that %s needs (its last run did not "
                "end cleanly): start zvkgui on the volume first, which rolls it back; --discard drops it, "
                "and the volume may then be damaged\n",
                p.journal.c_str(), argv[2]);
            return 1;
        }
        if (p.pending)
            std::fprintf(
                stderr,
                "zvkvol: warning: the rollback that %s held for %s is dropped; the volume may be damaged "
                "(zvkvol check %s)\n",
                p.journal.c_str(), argv[2], argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[3], "off") == 0) {
        if (zvk::vol_bij_record(argv[2], nullptr, &err) != 0) {
            std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    uint32_t units = 0;
    if (argc != 5 || !number(argv[4], &units)) return usage();
    return make_bij(argv[2], argv[3], units);
}

// "image FILE": a plain copy of the built-in image (refuses an existing file).
int write_image(const char* path) {
    if (!zvk_builtin_image_size) {
        std::fprintf(stderr, "zvkvol: this program carries no image\n");
        return 1;
    }
    // For the owner only, as every volume file: the copy becomes a
    // database, whose globals other users must not read.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int e = errno;
        if (fd >= 0) {
            ::close(fd);
            std::remove(path);
        }
        std::fprintf(stderr, "zvkvol: cannot create %s: %s\n", path, std::strerror(e));
        return 1;
    }
    bool ok = std::fwrite(zvk_builtin_image, 1, zvk_builtin_image_size, f) == zvk_builtin_image_size;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "zvkvol: cannot write %s\n", path);
        std::remove(path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    if (std::strcmp(argv[1], "disasm") == 0 && argc == 3) return disasm_line(argv[2]);
    if (std::strcmp(argv[1], "config") == 0) return config_command(argc, argv);
    std::string err;
    if (std::strcmp(argv[1], "info") == 0 && argc == 3) {
        std::string out;
        if (zvk::vol_info(argv[2], &out, &err) != 0) {
            std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
            return 1;
        }
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "check") == 0 && (argc == 3 || argc == 4))
        return check_volume(argv[2], argc == 4 ? argv[3] : nullptr);
    if (std::strcmp(argv[1], "extend") == 0) return extend_volume(argc, argv);
    if (std::strcmp(argv[1], "bij") == 0) return bij_command(argc, argv);
    if (std::strcmp(argv[1], "image") == 0 && argc == 3) return write_image(argv[2]);
    if (std::strcmp(argv[1], "create") != 0 || argc < 4) return usage();
    uint32_t blocks = 0;
    if (!number(argv[3], &blocks)) return usage();
    zvk::vol_create_opts o;
    std::string bij;          // --bij: the journal's file name
    uint32_t bij_units = 4096;
    bool bij_units_given = false;
    // The system routines come from the built-in image.
    o.routines = zvk_builtin_image_size ? zvk_builtin_image : nullptr;
    o.routines_size = zvk_builtin_image_size;
    for (int i = 4; i < argc; ++i) {
        const char* a = argv[i];
        const char* v;
        if ((v = option(a, "--name=")))
            o.volume_name = v;
        else if ((v = option(a, "--uci=")))
            o.uci_name = v;
        else if ((v = option(a, "--appvol=")))
            o.appvol = v;
        else if ((v = option(a, "--buffers="))) {
            if (!number(v, &o.buffers)) return usage();
        } else if ((v = option(a, "--stacksize="))) {
            if (!number(v, &o.stacksize)) return usage();
        } else if ((v = option(a, "--stapsize="))) {
            if (!number(v, &o.stapsize)) return usage();
        } else if ((v = option(a, "--partsize="))) {
            if (!number(v, &o.partsize)) return usage();
        } else if ((v = option(a, "--rtnorder="))) {
            // The byte orders ZSAVE stores routines in.
            if (std::strcmp(v, "native") == 0)
                o.rtn_order = zvk::RO_NATIVE;
            else if (std::strcmp(v, "swapped") == 0)
                o.rtn_order = zvk::RO_SWAPPED;
            else if (std::strcmp(v, "both") == 0)
                o.rtn_order = zvk::RO_NATIVE | zvk::RO_SWAPPED;
            else
                return usage();
        } else if (std::strcmp(a, "--no-config") == 0)
            o.config_block = false;
        else if (std::strcmp(a, "--empty") == 0)
            o.routines = nullptr;
        else if ((v = option(a, "--bij="))) {
            // JOURNAL[:UNITS]: a before-image journal the volume starts at
            // every start.
            bij = v;
            if (bij.empty()) return usage();
        } else if ((v = option(a, "--bij-units="))) {
            if (!number(v, &bij_units)) return usage();
            bij_units_given = true;
        } else
            return usage();
    }
    // Only a last ':' followed by digits alone ends the journal's name: a
    // path may hold ':'.  With --bij-units the name is taken whole (one
    // that ends in ':' and digits).
    if (size_t colon = bij.rfind(':'); !bij_units_given && colon != std::string::npos &&
                                       colon + 1 < bij.size() &&
                                       bij.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        if (!number(bij.c_str() + colon + 1, &bij_units)) return usage();
        bij.resize(colon);
        if (bij.empty()) return usage();
    }
    if (!bij.empty() && !o.config_block) {
        std::fprintf(stderr, "zvkvol: --bij needs the configuration block\n");
        return 2;
    }
    if (zvk::vol_create(argv[2], blocks, o, &err) != 0) {
        std::fprintf(stderr, "zvkvol: %s\n", err.c_str());
        return 1;
    }
    uint32_t made = zvk::vol_create_size(blocks);
    if (made != blocks)
        std::fprintf(stderr, "zvkvol: %u blocks, so that the last group holds its map block\n",
                     unsigned(made));
    if (!bij.empty() && make_bij(argv[2], bij.c_str(), bij_units) != 0) {
        // A volume without the journal it was asked for is not left behind.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
