// The volume checker: walks every tree and chain of a mounted volume group
// through the cache and reports what is not sound.
//
// What it proves: each global-directory, global and routine-directory tree
// is level by level the right-link chain of its blocks, with block types,
// own numbers, canonic prefixes, ascending keys, separators equal to the
// first key of the child (global trees) and even depth; long values and
// stored routines are well-formed chains, and the code of each routine's
// chain that runs is what the load accepts (rtn_code_check, the function
// the load itself uses); no block is reached twice; and
// the map blocks agree with what was reached (no leaks, nothing reached
// that its map calls free, exact free counts).  Also: no whole nodes past
// a keyed block's used length that continue its keys (a used length that
// lost nodes), each block of a global the type its parent's bottom flag
// names, every data key's subscripts decodable, every global directory key
// a global's name and every routine directory key a routine's name;
// check_volume_files adds the labels and the configuration blocks they
// name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zvk {

struct volume_check {
    std::vector<std::string> findings;                  // empty when the volume is sound
    std::set<int32_t> blocks;                           // every block reached
    std::map<std::string, int32_t> globals;             // name -> top block ("[uci]name" past UCI 1)
    std::map<std::vector<uint8_t>, std::string> nodes;  // key -> value of every data node
    size_t routines = 0;                                // stored routines reached
    bool sound() const { return findings.empty(); }
};

struct check_options {
    size_t max_findings = 20;  // the walk goes on, but later findings are not kept
    bool keep_nodes = true;    // fill volume_check::nodes
};

// Checks group 0, which must be mounted.  Damage the cache reports as an
// error (unreadable blocks, wrong block types) becomes a finding.
volume_check check_volume(const check_options& options = {});

// Mounts the volume file read-only as group 0 of a database that is not
// open, checks it and closes the database again.  A file that cannot be
// opened or has no readable label is one finding.
volume_check check_volume_file(const char* path, const check_options& options = {});
// The same for a group of two files: the second file's blocks numbered on
// from the first file's capacity, its application UCI set up from the
// configuration block its label names, as the database open does.  A
// second label the mount cannot use is one finding.
volume_check check_volume_files(const char* first, const char* second, const check_options& options = {});

}  // namespace zvk
