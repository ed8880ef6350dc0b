// The custom storage of MWAPI: the error numbers of its opens, saved
// control states read back from its streams and from resource bytes, the
// elements listed, tested, copied and deleted with their ANSI names, and
// another process holding the file.
#include "shell/custom_storage.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zvk {
namespace {

using namespace com;

// Tests MCustomStorage, whose static calls work on one storage that stays open between them, so
// the order of opens, closes and element calls matters throughout. The fixture supplies a scratch
// directory and closes the storage before removing it. Save writes a stream with a 20-byte head of
// class and flag, LoadControlState or StateFromResource gives that head back in its out
// parameters, and Rest reads what follows from the stream they return. The last test forks, so
// that a second process holds a file while the parent tries to open it.
constexpr uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr Guid kClass = guid("{0A0B0C0D-0102-0304-0506-0708090A0B0C}");

class CustomStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of one another's files.
        // Tests within one process reuse the same directory, which is why TearDown has to remove
        // it.
        dir_ = std::filesystem::temp_directory_path() / ("custom_storage_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        MCustomStorage::Close();
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        // Enum answers -1 when it has started and 0 when nothing is open, so a failed start gives
        // an empty list, just like a storage without elements.
        if (MCustomStorage::Enum() != -1) return out;
        for (std::string n = MCustomStorage::NextName(); !n.empty(); n = MCustomStorage::NextName())
            out.push_back(n);
        return out;
    }
    // A saved state as the extended control writes it: class, flag, data.
    static void Save(const char16_t* name, uint32_t flag, const std::string& data, size_t head = 20) {
        Ref<Storage> s = MCustomStorage::GetStorage();
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // recorded and the test runs on.
        ASSERT_TRUE(s);
        Ref<Stream> st;
        ASSERT_EQ(s->create_stream(name, kNew, st.put()), S_OK);
        uint8_t bytes[20];
        // The fields are written low byte first whatever the host's byte order: data1 0x0A0B0C0D
        // becomes 0D 0C 0B 0A.
        bytes[0] = uint8_t(kClass.data1);
        bytes[1] = uint8_t(kClass.data1 >> 8);
        bytes[2] = uint8_t(kClass.data1 >> 16);
        bytes[3] = uint8_t(kClass.data1 >> 24);
        bytes[4] = uint8_t(kClass.data2);
        bytes[5] = uint8_t(kClass.data2 >> 8);
        bytes[6] = uint8_t(kClass.data3);
        bytes[7] = uint8_t(kClass.data3 >> 8);
        for (int i = 0; i < 8; ++i) bytes[8 + i] = kClass.data4[i];
        for (int i = 0; i < 4; ++i) bytes[16 + i] = uint8_t(flag >> (8 * i));
        uint32_t n = 0;
        // A head below 20 cuts the state short: 19 drops the flag's last byte.
        ASSERT_EQ(st->write(bytes, uint32_t(head), &n), S_OK);
        ASSERT_EQ(st->write(data.data(), uint32_t(data.size()), &n), S_OK);
    }
    static std::string Rest(Stream* s) {
        // The buffer is larger than the longest data saved here, 5000 bytes, so one read takes the
        // whole rest.
        std::string out(10000, '\0');
        uint32_t n = 0;
        EXPECT_EQ(s->read(out.data(), uint32_t(out.size()), &n), S_OK);
        out.resize(n);
        return out;
    }
    std::filesystem::path dir_;
};

TEST_F(CustomStorage, OpensAnswerTheirErrorNumbers) {
    // The temporary stream is destroyed at the end of the statement, so the text is written out
    // and the file closed before the cases open it.
    std::ofstream(Path("text.txt")) << "not a compound file";
    std::filesystem::create_directories(dir_ / "folder");
    ASSERT_EQ(MCustomStorage::Create(Path("a.stg")), 0);
    MCustomStorage::Close();
    struct Case {
        const char* what;
        int (*op)(std::string_view);
        std::string name;
        int expected;
    };
    const Case cases[] = {
        {"open a missing file", MCustomStorage::Open, Path("missing.stg"), 2},
        {"read a missing file", MCustomStorage::OpenRead, Path("missing.stg"), 2},
        {"open a text file", MCustomStorage::Open, Path("text.txt"), 3},
        {"read a text file", MCustomStorage::OpenRead, Path("text.txt"), 3},
        {"open a folder", MCustomStorage::Open, (dir_ / "folder").string(), 10},
        {"create a folder", MCustomStorage::Create, (dir_ / "folder").string(), 10},
        {"create in a missing folder", MCustomStorage::Create, Path("no/x.stg"), int(STG_E_PATHNOTFOUND)},
        {"open in a missing folder", MCustomStorage::Open, Path("no/x.stg"), int(STG_E_PATHNOTFOUND)},
        {"open a storage", MCustomStorage::Open, Path("a.stg"), 0},
        {"read a storage", MCustomStorage::OpenRead, Path("a.stg"), 0},
        {"create over a storage", MCustomStorage::Create, Path("a.stg"), 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(MCustomStorage::Create(""), 0);  // something open before: always closed
        EXPECT_EQ(c.op(c.name), c.expected) << c.what;
        // A failed open must not leave the in-memory storage from above current: Enum answers 0
        // then, and -1 only after an open that succeeded.
        EXPECT_EQ(MCustomStorage::Enum(), c.expected == 0 ? -1 : 0) << c.what;
    }
}

TEST_F(CustomStorage, SavedStatesAreFoundInTheStorage) {
    ASSERT_EQ(MCustomStorage::Create(Path("states.stg")), 0);
    Save(u"Grid", 0, "stream data");
    // With its head this stream is 5020 bytes, above the 4096 at which compound files stop using
    // the mini stream; Grid's 31 bytes stay below, so both ways of storing are read back.
    Save(u"Tabs", 1, std::string(5000, 'x'));
    Save(u"Short", 0, "", 19);
    Save(u"Head", 0, "");
    MCustomStorage::Close();
    ASSERT_EQ(MCustomStorage::OpenRead(Path("states.stg")), 0);
    Guid clsid;
    // Starts at a value no saved state has, so the 0 expected for Grid must have been read.
    uint32_t flag = 7;
    Ref<Stream> s = MCustomStorage::LoadControlState("Grid", true, &clsid, &flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(clsid, kClass);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(Rest(s.get()), "stream data");
    s = MCustomStorage::LoadControlState("Tabs", false, &clsid, &flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(Rest(s.get()), std::string(5000, 'x'));
    // The stream is held while the caller has it.
    EXPECT_EQ(MCustomStorage::IsStream("Tabs"), 1);
    s.reset();
    EXPECT_EQ(MCustomStorage::IsStream("Tabs"), 0);
    EXPECT_FALSE(MCustomStorage::LoadControlState("Short", false, &clsid, &flag)) << "no whole head";
    // A head with nothing after it is enough here, unlike in StateFromResource.
    s = MCustomStorage::LoadControlState("Head", false, &clsid, &flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(Rest(s.get()), "");
    EXPECT_FALSE(MCustomStorage::LoadControlState("none", true, &clsid, &flag));
    MCustomStorage::Close();
    EXPECT_FALSE(MCustomStorage::LoadControlState("Grid", true, &clsid, &flag)) << "nothing open";
}

TEST_F(CustomStorage, ResourceStatesNeedMoreThanTheirHead) {
    std::vector<uint8_t> bytes(20, 0);
    bytes[0] = 0x44;
    bytes[16] = 1;
    Guid clsid;
    uint32_t flag = 0;
    EXPECT_FALSE(MCustomStorage::StateFromResource(bytes, &clsid, &flag));
    bytes.push_back('z');
    Ref<Stream> s = MCustomStorage::StateFromResource(bytes, &clsid, &flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(clsid.data1, 0x44u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(Rest(s.get()), "z");
    uint32_t n = 0;
    // Rest has left the position at the end of the data, so these four bytes would have to extend
    // the stream.
    EXPECT_EQ(s->write("more", 4, &n), STG_E_MEDIUMFULL) << "a resource's stream cannot grow";
}

TEST_F(CustomStorage, ElementsAreListedTestedCopiedAndDeletedByAnsiName) {
    ASSERT_EQ(MCustomStorage::Create(Path("b.stg")), 0);  // the copies' target
    MCustomStorage::Close();
    ASSERT_EQ(MCustomStorage::Create(Path("a.stg")), 0);
    Save(u"Gr\u00F6\u00DFe", 0, "umlaut");
    Save(u"Plain", 0, "p");
    {
        Ref<Storage> sub;
        ASSERT_EQ(MCustomStorage::GetStorage()->create_storage(u"Folder", kNew, sub.put()), S_OK);
    }
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would become part of \xDF.
    const std::string ansi_name =
        "Gr\xF6\xDF"
        "e";
    EXPECT_EQ(Names(), (std::vector<std::string>{ansi_name, "Plain", "Folder"}));  // by length, then letters
    EXPECT_EQ(MCustomStorage::IsStream(ansi_name), 0);
    EXPECT_EQ(MCustomStorage::IsStream("GR\xD6\xDF"
                                       "E"),
              0);  // names compare without case
    EXPECT_EQ(MCustomStorage::IsStream("Folder"), 1);
    // b.stg is closed at this point, so CopyElement can open it as the target while a.stg stays
    // open as the source.
    EXPECT_EQ(MCustomStorage::CopyElement(ansi_name, Path("b.stg"), "Copied"), 0);
    EXPECT_EQ(MCustomStorage::CopyElement("Folder", Path("b.stg"), "Folder2"), 0);
    EXPECT_EQ(MCustomStorage::CopyElement("Plain", Path("a.stg"), "Self"), 1) << "the open file is held";
    EXPECT_EQ(MCustomStorage::CopyElement("Plain", Path("none.stg"), "X"), 1) << "no such file";
    EXPECT_EQ(MCustomStorage::CopyElement("none", Path("b.stg"), "X"), 1);
    EXPECT_EQ(MCustomStorage::DeleteElement("Plain"), 0);
    EXPECT_EQ(MCustomStorage::DeleteElement("Plain"), 1);
    // An enumeration lists what was there when it started.
    ASSERT_EQ(MCustomStorage::Enum(), -1);
    EXPECT_EQ(MCustomStorage::DeleteElement("Folder"), 0);
    EXPECT_EQ(MCustomStorage::NextName(), ansi_name);
    EXPECT_EQ(MCustomStorage::NextName(), "Folder");
    EXPECT_EQ(MCustomStorage::NextName(), "");
    EXPECT_EQ(MCustomStorage::NextName(), "");
    ASSERT_EQ(MCustomStorage::OpenRead(Path("b.stg")), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Copied", "Folder2"}));
    EXPECT_EQ(MCustomStorage::DeleteElement("Copied"), 1) << "read only";
    Guid clsid;
    uint32_t flag = 0;
    Ref<Stream> s = MCustomStorage::LoadControlState("Copied", false, &clsid, &flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(Rest(s.get()), "umlaut");
    s.reset();
    MCustomStorage::Close();
    EXPECT_EQ(MCustomStorage::Enum(), 0);
    EXPECT_EQ(MCustomStorage::NextName(), "");
    EXPECT_EQ(MCustomStorage::DeleteElement("Copied"), 1);
    EXPECT_EQ(MCustomStorage::IsStream("Copied"), 1);
    EXPECT_FALSE(MCustomStorage::GetStorage());
}

TEST_F(CustomStorage, TheStorageInMemoryOutlivesItsClose) {
    ASSERT_EQ(MCustomStorage::Create(""), 0);
    Save(u"Kept", 0, "mem");
    MCustomStorage::Close();
    // The empty name stands for the storage in memory, which Close leaves with its contents.
    ASSERT_EQ(MCustomStorage::OpenRead(""), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
    ASSERT_EQ(MCustomStorage::Open(""), 0);
    EXPECT_EQ(MCustomStorage::DeleteElement("Kept"), 0);
    ASSERT_EQ(MCustomStorage::Create(""), 0);  // made anew: empty
    EXPECT_TRUE(Names().empty());
}

// Another process holds the file for writing: this one can neither read
// it refusing writers nor open it for writing, and gets the storage's
// sharing error; once the holder is gone both work.
TEST_F(CustomStorage, AFileAnotherProcessWritesIsRefused) {
    const std::string path = Path("held.stg");
    ASSERT_EQ(MCustomStorage::Create(path), 0);
    // Closed before the fork, so the child doesn't inherit an open storage and the parent has no
    // hold of its own on the file.
    MCustomStorage::Close();
    // ready carries the child's y or n to the parent; done tells the child to let go.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child keeps the file open while its read on done blocks. It leaves through _exit, which
    // skips destructors and exit handlers, so it never runs the parent's TearDown or the remaining
    // tests.
    if (child == 0) {
        char c = MCustomStorage::Open(path) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    // The destructor releases the child and waits for it, so a failing ASSERT further down leaves
    // no process behind.
    struct Reap {
        pid_t child;
        int done;
        ~Reap() {
            char c = 0;
            (void)!::write(done, &c, 1);
            int status = 0;
            (void)::waitpid(child, &status, 0);
        }
    };
    std::optional<Reap> reap(std::in_place, child, done[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(MCustomStorage::OpenRead(path), int(STG_E_SHAREVIOLATION));
    EXPECT_EQ(MCustomStorage::Open(path), int(STG_E_SHAREVIOLATION));
    EXPECT_EQ(MCustomStorage::Enum(), 0);
    // Waiting for the child's exit here, before the end of the scope, ensures its hold is gone
    // when the file is opened again.
    reap.reset();
    EXPECT_EQ(MCustomStorage::OpenRead(path), 0);
    EXPECT_EQ(MCustomStorage::Open(path), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace zvk
