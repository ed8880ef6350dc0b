// The process-wide custom storage of MWAPI (`MCustomStorage`): one open
// compound file of saved control states (or one in memory for the empty
// name, kept until the process ends so that it can be closed and opened
// again), with one enumeration of its elements.  M code creates, opens,
// lists, copies and deletes its elements through the package's functions
// (mwapi_package); hosted controls save themselves into its storage and
// are made again from the saved states (LoadControlState).
//
// A saved control state, little-endian:
//   offset  size  meaning
//   0       16    the control's class identifier
//   16      4     0: the control's stream data follows; else a compound
//                 file image of the control's storage follows
//   20      ...   the data, to the end
//
// It lives in the shell, beside the package's other host services, and
// needs only the object layer's storages: the window layers above reach
// it from the client view and the CUSTOM gadget.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/storage.h"

namespace zvk {

class MCustomStorage {
  public:
    // Each closes what is open first, even when the new one fails, and
    // answers 0 or an error number: 1 an invalid name, 2 (opening) no such
    // file, 3 (opening) a file that is not a compound file, 10 access
    // denied, 11 too many files or no memory, else the HRESULT itself.
    // The empty name is the storage in memory: Create makes it the first
    // time (and makes it anew after), Open and OpenRead answer 2 before.
    // Create makes a file for reading and writing, held exclusively; Open
    // opens one so; OpenRead for reading, refusing writers.
    static int Create(std::string_view name);
    static int Open(std::string_view name);
    static int OpenRead(std::string_view name);
    // Releases the enumeration and the storage; the one in memory stays.
    static void Close();
    // 0 done, 1 failed (also with nothing open).
    static int DeleteElement(std::string_view name);
    // 0 when a stream of that name opens, else 1 (a storage's name too).
    static int IsStream(std::string_view name);
    // Copies the element into another existing compound file under a new
    // name (replacing one of that name): 0 done, 1 failed.
    static int CopyElement(std::string_view element, std::string_view file, std::string_view new_name);
    // -1 when an enumeration of the open storage's elements started, else
    // 0; then each name once, and the empty text at the end.
    static int Enum();
    static std::string NextName();

    // The open storage, or none (the client view's ambient property 1).
    static com::Ref<com::Storage> GetStorage();

    // The saved state of that name: a stream positioned at the control's
    // data, its class identifier and storage flag; none when there is no
    // such state.  With look_in_resources, the application's resources of
    // type "MCUSTOM0" are asked first: this system keeps no resource
    // library beside the program and the program carries no such
    // resource, so the open storage answers.  A stream shorter than the
    // 20 bytes of its head is no saved state.
    static com::Ref<com::Stream> LoadControlState(std::string_view name, bool look_in_resources,
                                                  com::Guid* clsid, uint32_t* storage_flag);
    // A saved state held as a resource's bytes: more than the 20 bytes of
    // the head, else none; the stream over the rest cannot grow.
    static com::Ref<com::Stream> StateFromResource(std::span<const uint8_t> data, com::Guid* clsid,
                                                   uint32_t* storage_flag);
};

}  // namespace zvk
