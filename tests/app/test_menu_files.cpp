// Panel-settings files ("*.osc") and signal files ("*.wfm") through the menu.
#include "tests/app/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/menu.h"
#include "tests/sys/deep_folder.h"
#include "tests/sys/file_size_limit.h"
#include "tests/sys/own_file_system.h"
#include "tests/sys/unprivileged.h"
#include "ui/telvik_uir.h"

namespace {

namespace fs = std::filesystem;

const char kReadError[] = "Ошибка чтения из файла!";
const char kWriteError[] = "Ошибка записи в файл!";
const char kBadData[] = "Данные в файле не соответствуют текущему состоянию панели.";
const char kTooLarge[] = "Файл превышает допустимый размер.";
const char kNoSpace[] = "Нет места на диске.";
const char kNameTooLong[] = "Слишком длинное имя файла.";
const char kPathTooLong[] = "Слишком длинный путь к файлу.";

// How a box names a path longer than the system takes: the beginning the
// dialog gave, as much as a path may be, marked as cut and shortened for the box.
std::string ShownTooLong(const std::string &path)
{
    return PathForBox(path.substr(0, PATH_MAX - 1) + "…");
}

std::vector<uint8_t> ImageBytes(const DoscRecord &d)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&d);
    return {p, p + sizeof d};
}

std::vector<uint8_t> FileBytes(const fs::path &path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadRegularFile(path.string(), 1 << 26, bytes).ok()) << path;
    return bytes;
}

DoscRecord ImageOfFile(const fs::path &path)
{
    DoscRecord d{};
    EXPECT_TRUE(OscImageFromBytes(FileBytes(path), d));
    return d;
}

// What a load legitimately renews: handles of strips, traces and buffers.
DoscRecord WithoutHandles(DoscRecord d)
{
    for (auto &instr : d.channels)
        for (auto &input : instr)
            for (ChannelRec &c : input) c.strip = c.plot = c.pulsePanel = 0;
    for (auto &pair : d.inputs)
        for (InputState &s : pair) s.buf[0] = s.buf[1] = 0;
    return d;
}

// Helpers shared by the panel-file fixtures.
class FilesBase : public TelvikFixture {
protected:
    void SetUp() override
    {
        TelvikFixture::SetUp();
        RememberedPath.clear();
        dir_ = fs::temp_directory_path() / ("telvik_menu_files_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        TelvikFixture::TearDown();
    }
    fs::path Path(const std::string &name) const { return dir_ / name; }
    // The file dialog answers path; a message box with these texts follows when given.
    static void Dialog(int item, int answer, const fs::path &path, const char *title, const char *text)
    {
        UilTestExpectFileSelect(answer, path.string());
        if (title) UilTestExpectMessage(title, text ? text : "");
        Menu(item);
    }
    static void SavePanelTo(const fs::path &path, const char *title = nullptr, const char *text = nullptr)
    {
        Dialog(MOSCR_FILE_SAVE, VAL_NEW_FILE_SELECTED, path, title, text);
    }
    static void LoadPanelFrom(const fs::path &path, const char *title = nullptr, const char *text = nullptr)
    {
        Dialog(MOSCR_FILE_OPEN, VAL_EXISTING_FILE_SELECTED, path, title, text);
    }
    static void WriteImage(const fs::path &path, const DoscRecord &d)
    {
        ASSERT_TRUE(ReplaceFile(path.string(), ImageBytes(d)).ok());
    }
    // The last box: the title kept, the path as the box shows it and, below it, why.
    static void ExpectBoxShowing(const char *title, const std::string &shown, const std::string &reason)
    {
        ASSERT_FALSE(UilTestPopupLog().empty());
        const UilPopupRequest &box = UilTestPopupLog().back().request;
        EXPECT_EQ(box.kind, UilPopupKind::Message);
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.message, shown + "\n" + reason);
    }
    // The last box names `path` the way every box names a path.
    static void ExpectFileBox(const char *title, const fs::path &path, const std::string &reason)
    {
        ExpectBoxShowing(title, PathForBox(path.string()), reason);
    }
    // Saves through `save` as the unprivileged user over the file `name` of
    // `old` bytes, which he may write in a folder he may not, on a file system
    // of its own filled to the last block: 0 when the box names the file and
    // says there is no room, and the file and its folder are as they were;
    // kNoOwnFileSystem where there can be no such file system.
    int SaveInPlaceOnAFullDisk(const std::string &name, const std::vector<uint8_t> &old,
                               const std::function<void(const fs::path &)> &save) const
    {
        const fs::path path = Path(name);
        return RunOnOwnFileSystem(dir_.string(), "tmpfs", "size=256k,mode=0755", [&] {
            if (!ReplaceFile(path.string(), old).ok() || chmod(path.c_str(), 0666) != 0 ||
                !FillFileSystem(Path("filler").string()))
                return false;
            const int saved = RunUnprivileged([&] {
                save(path);
                return UilTestPopupLog().back().request.message == PathForBox(path.string()) + "\n" + kNoSpace;
            });
            std::vector<uint8_t> now;
            std::vector<std::string> entries{name, "filler"};
            std::sort(entries.begin(), entries.end());
            return saved == 0 && ReadRegularFile(path.string(), 1 << 20, now).ok() && now == old &&
                   Entries() == entries;
        });
    }
    // Everything the folder holds, hidden files included.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    struct Unreadable {
        fs::path path;
        const char *reason;
    };
    // Paths that no open can read, each with the reason its box gives. A
    // named pipe without a writer would block a plain open for ever.
    std::vector<Unreadable> UnreadablePaths() const
    {
        fs::create_directories(Path("folder.x"));
        EXPECT_EQ(mkfifo(Path("pipe.x").c_str(), 0600), 0);
        return {
            {Path("none.x"), "Нет такого файла или папки."},
            {Path("folder.x"), "Это папка, а не файл."},
            {Path("pipe.x"), "Это не обычный файл (устройство, канал или сокет)."},
            {"/dev/zero", "Это не обычный файл (устройство, канал или сокет)."},
        };
    }
    // Targets no save can write, with the reason; each is left as it was.
    std::vector<Unreadable> UnwritablePaths() const
    {
        std::vector<Unreadable> paths = UnreadablePaths();
        paths[0] = {Path("no-such-dir") / "a.x", "Нет такого файла или папки."};
        paths.pop_back();   // the device: a save dialog would give its name an extension
        return paths;
    }

private:
    fs::path dir_;
};

// A blocking open would hang the test; the alarm ends it instead.
class NoHang {
public:
    NoHang() { alarm(20); }
    ~NoHang() { alarm(0); }
};

// --- round trip and refusals (two modules, both open, all channels) ----------------------------

class PanelFileTest : public FilesBase {
protected:
    void SetUp() override
    {
        FilesBase::SetUp();
        OpenAndSelectAll();
        zorvex_sim_journal_clear();
    }
};

TEST_F(PanelFileTest, SavedFileIsTheRecordByteForByte)
{
    SavePanelTo(Path("a.osc"));
    std::vector<uint8_t> file = FileBytes(Path("a.osc"));
    ASSERT_EQ(file.size(), kOscFileSize);
    EXPECT_EQ(file, ImageBytes(DOSC));
}

TEST_F(PanelFileTest, RoundTripRestoresTheSettings)
{
    UilTestSetIndex(SelChannel(0)->strip, OB_DIAPAZON, 4);
    UilTestCommit(SelChannel(1)->strip, OB_MODE_C);
    UilTestDrain();
    Menu(MOSCR_INSTR_IRQ);
    SavePanelTo(Path("a.osc"));
    DoscRecord saved = ImageOfFile(Path("a.osc"));

    UilTestSetIndex(SelChannel(0)->strip, OB_DIAPAZON, 9);
    UilTestCommit(SelChannel(1)->strip, OB_MODE_O);
    UilTestSetValue(Panels[0], CNFG_SYNHROLINE, 60);
    Menu(MOSCR_INSTR_IRQ);
    UilTestDrain();
    ASSERT_NE(WithoutHandles(DOSC).channels[0][0][0].range, saved.channels[0][0][0].range);

    LoadPanelFrom(Path("a.osc"));
    EXPECT_EQ(SelChannel(0)->range, 4);
    EXPECT_EQ(SelChannel(1)->coupling, 1);
    EXPECT_EQ(DOSC.irqMode, 0);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_INSTR_IRQ), 0);
    SavePanelTo(Path("b.osc"));
    DoscRecord again = WithoutHandles(ImageOfFile(Path("b.osc")));
    DoscRecord first = WithoutHandles(saved);
    EXPECT_EQ(std::memcmp(&again, &first, sizeof first), 0) << "saving the loaded panel gives the same file";
    EXPECT_TRUE(UilTestPanel(Panels[5]).visible);
}

TEST_F(PanelFileTest, LinksOfAnotherProgramAreIgnoredAndRebuilt)
{
    DoscRecord live = DOSC;
    DoscRecord file = DOSC;
    // A file of a 32-bit program: machine addresses in every link slot, its own handles.
    uint32_t address = 0x01A2B3C0;
    for (DoscRef &r : file.foundList) r = address += 4;
    for (DoscRef &r : file.openList) r = address += 4;
    for (DoscRef &r : file.allChannels) r = address += 4;
    for (DoscRef &r : file.selChannels) r = address += 4;
    for (InstrumentRec &r : file.instruments) {
        r.session = address += 4;
        r.koeff = address += 4;
    }
    for (auto &pair : file.inputs)
        for (InputState &s : pair) s.buf[0] = s.buf[1] = (address += 4);
    for (auto &instr : file.channels)
        for (auto &input : instr)
            for (ChannelRec &c : input) {
                c.inp = c.instr = (address += 4);
                c.strip = c.plot = c.pulsePanel = 4711;
            }
    WriteImage(Path("foreign.osc"), file);
    LoadPanelFrom(Path("foreign.osc"));

    ASSERT_EQ(DOSC.nOpen, 2);
    ASSERT_EQ(DOSC.nSel, 8);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DOSC.instruments[i].session, live.instruments[i].session) << "live sessions are kept";
        EXPECT_EQ(DOSC.instruments[i].koeff, live.instruments[i].koeff);
        EXPECT_EQ(OpenInstrument(i), &DOSC.instruments[i]);
    }
    for (int i = 0; i < DOSC.nSel; ++i) {
        ChannelRec *ch = SelChannel(i);
        ASSERT_NE(ch, nullptr);
        EXPECT_NE(ChannelBuffer(ch), nullptr);
        EXPECT_NE(ch->strip, 4711);
        EXPECT_NE(ch->pulsePanel, 4711);
    }
    EXPECT_TRUE(TelvikJournal("zorvex_close(").empty());
}

struct Refusal {
    const char *what;
    size_t size;                 // bytes written
    void (*damage)(DoscRecord &);
};

// 50 Ohm kept in a file for a range above 5 V is not what the strip built on that
// range carries: it starts on 1 MOhm, as a range change puts it; on 5 V it stays.
TEST_F(PanelFileTest, FiftyOhmAboveFiveVoltsComesBackOnOneMegohm)
{
    DoscRecord file = DOSC;
    ChannelRec &onTen = file.channels[0][0][0];   // OB1 (0,0,2)
    ChannelRec &onFive = file.channels[0][0][1];  // CB1 (0,0,2)
    onTen.range = 8;
    onFive.range = 7;
    onTen.impedance = onFive.impedance = 0;
    WriteImage(Path("fifty.osc"), file);
    LoadPanelFrom(Path("fifty.osc"));
    ASSERT_EQ(SelChannel(0), &DOSC.channels[0][0][0]);
    ASSERT_EQ(SelChannel(1), &DOSC.channels[0][0][1]);
    EXPECT_EQ(SelChannel(0)->impedance, 1);
    EXPECT_EQ(SelChannel(1)->impedance, 0);
    auto front = [](int j, int ctrl) {
        return UilTestAttr(SelChannel(j)->strip, ctrl, ATTR_ZPLANE_POSITION) == 0;
    };
    EXPECT_TRUE(front(0, OB_RES_1)) << "10 V shows 1 MOhm";
    EXPECT_TRUE(front(1, OB_RES_50)) << "5 V keeps 50 Ohm";

    UilTestClearPopupLog();
    zorvex_sim_journal_clear();
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    UilTestDrain();
    EXPECT_TRUE(UilTestPopupLog().empty()) << "no error box";
    const std::vector<std::string> calls = TelvikJournal("zorvex_ConfigInput(");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_TRUE(calls[0].ends_with(", 1) = 0")) << calls[0];
    EXPECT_TRUE(calls[1].ends_with(", 0) = 0")) << calls[1];
}

TEST_F(PanelFileTest, WrongSizeTruncatedAndCorruptedFilesAreRefusedAndChangeNothing)
{
    const Refusal refusals[] = {
        {"one byte short", kOscFileSize - 1, nullptr},
        {"one byte long", kOscFileSize + 1, nullptr},
        {"empty", 0, nullptr},
        {"mode 7", kOscFileSize, [](DoscRecord &d) { d.mode = 7; }},
        {"channel mode -1", kOscFileSize, [](DoscRecord &d) { d.chanMode = -1; }},
        {"eleven modules", kOscFileSize, [](DoscRecord &d) { d.nFound = 11; }},
        {"range 11", kOscFileSize, [](DoscRecord &d) { d.channels[1][0][1].range = 11; }},
        {"colour", kOscFileSize, [](DoscRecord &d) { d.channels[0][1][0].colour = -5; }},
        {"unterminated name", kOscFileSize, [](DoscRecord &d) { std::memset(d.channels[0][0][0].name, 'x', 52); }},
        {"trigger source", kOscFileSize, [](DoscRecord &d) { d.trigSource = 77; }},
        {"record length", kOscFileSize, [](DoscRecord &d) { d.npoints[0] = 1000; }},
        {"first sample at -1e300 s", kOscFileSize, [](DoscRecord &d) { d.x0 = -1e300; }},
        {"input offset 1e300 V", kOscFileSize, [](DoscRecord &d) { d.channels[0][0][1].offset = 1e300; }},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        DoscRecord image = DOSC;
        image.trigLevel = 0.25;   // a sound field that must not arrive either
        if (r.damage) r.damage(image);
        std::vector<uint8_t> bytes = ImageBytes(image);
        bytes.resize(r.size, 0);
        ASSERT_TRUE(ReplaceFile(Path("bad.osc").string(), bytes).ok());

        std::vector<uint8_t> before = ImageBytes(DOSC);
        zorvex_sim_journal_clear();
        HidePanel(Panels[5]);
        LoadPanelFrom(Path("bad.osc"), kReadError, kBadData);
        EXPECT_EQ(ImageBytes(DOSC), before);
        EXPECT_TRUE(TelvikJournal("zorvex_").empty());
        EXPECT_TRUE(UilTestPanel(Panels[5]).visible) << "the selection dialog follows every load";
    }
}

// A file that cannot be read at all names the path and why; the contents
// message is for files whose contents are wrong.
TEST_F(PanelFileTest, FileThatCannotBeReadNamesThePathAndWhy)
{
    NoHang guard;
    std::vector<uint8_t> before = ImageBytes(DOSC);
    for (const Unreadable &u : UnreadablePaths()) {
        SCOPED_TRACE(u.path);
        LoadPanelFrom(u.path, kReadError, u.reason);
        ExpectFileBox(kReadError, u.path, u.reason);
        EXPECT_EQ(ImageBytes(DOSC), before);
    }
}

TEST_F(PanelFileTest, FailedSaveNamesThePathAndWhyAndKeepsTheTarget)
{
    for (const Unreadable &u : UnwritablePaths()) {
        SCOPED_TRACE(u.path);
        const bool existed = fs::exists(fs::symlink_status(u.path));
        SavePanelTo(u.path, kWriteError, u.reason);
        ExpectFileBox(kWriteError, u.path, u.reason);
        EXPECT_EQ(fs::exists(fs::symlink_status(u.path)), existed);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.x", "pipe.x"}));
    EXPECT_TRUE(fs::is_fifo(Path("pipe.x")));
}

// A save stopped by the file-size limit (as by a full disk or a quota) keeps
// the old file byte for byte and leaves nothing beside it; a new file is not
// left behind as a fragment. Without the limit the whole record is written.
// The limit only holds where SIGXFSZ is ignored, which here only the
// program's start-up (run by the fixture) does.
TEST_F(PanelFileTest, SaveThatCannotCompleteKeepsTheOldFile)
{
    std::vector<uint8_t> old(kOscFileSize, 0x5A);
    ASSERT_TRUE(ReplaceFile(Path("a.osc").string(), old).ok());
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set()) << "the start-up leaves SIGXFSZ to end the program";
        SavePanelTo(Path("a.osc"), kWriteError, kTooLarge);
        ExpectFileBox(kWriteError, Path("a.osc"), kTooLarge);
        SavePanelTo(Path("new.osc"), kWriteError, kTooLarge);
    }
    EXPECT_EQ(FileBytes(Path("a.osc")), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.osc"});

    SavePanelTo(Path("a.osc"));
    EXPECT_EQ(FileBytes(Path("a.osc")), ImageBytes(DOSC));
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.osc"});
}

// Permissions do not bind root, so the menu runs in an unprivileged child,
// in a folder that no one may write to and beside a file no one may read.
TEST_F(PanelFileTest, FolderOrFileWithoutPermissionSaysSo)
{
    const char kNoPermission[] = "Нет прав доступа.";
    std::vector<uint8_t> old(kOscFileSize, 0x11);
    ASSERT_TRUE(ReplaceFile(Path("a.osc").string(), old).ok());
    ASSERT_TRUE(ReplaceFile(Path("locked.osc").string(), ImageBytes(DOSC)).ok());
    ASSERT_EQ(chmod(Path("locked.osc").c_str(), 0), 0);
    ASSERT_EQ(chmod(Path("").c_str(), 0555), 0);
    auto boxReads = [](const fs::path &path, const char *reason) {
        return UilTestPopupLog().back().request.message == PathForBox(path.string()) + "\n" + reason;
    };
    EXPECT_EQ(RunUnprivileged([&] {
                  SavePanelTo(Path("a.osc"), kWriteError, kNoPermission);
                  const bool saveRefused = boxReads(Path("a.osc"), kNoPermission);
                  LoadPanelFrom(Path("locked.osc"), kReadError, kNoPermission);
                  return saveRefused && boxReads(Path("locked.osc"), kNoPermission);
              }),
              0);
    ASSERT_EQ(chmod(Path("").c_str(), 0755), 0);
    EXPECT_EQ(FileBytes(Path("a.osc")), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.osc", "locked.osc"}));
}

// A name as long as the file system takes (123 Cyrillic letters, 246 bytes,
// and the extension) is saved, and saved over, leaving nothing beside it.
TEST_F(PanelFileTest, LongestNameIsSaved)
{
    std::string name;
    for (int i = 0; i < 123; ++i) name += "Ж";
    name += ".osc";
    SavePanelTo(Path(name));
    SavePanelTo(Path(name));
    EXPECT_EQ(FileBytes(Path(name)), ImageBytes(DOSC));
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// Any path the system takes is saved and loaded back, however deep its folder.
TEST_F(PanelFileTest, LongPathsAreSavedAndLoadedBack)
{
    const struct {
        const char *what;
        size_t length;
        std::string name;
    } cases[] = {
        {"255-byte name in a deep folder", 600, std::string(251, 'n') + ".osc"},
        {"nested folders", 590, "a.osc"},
        {"the longest path", PATH_MAX - 1, "a.osc"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = DeepPath(Path(std::to_string(n++)).string(), c.length, c.name);
        ASSERT_EQ(path.string().size(), c.length);
        Menu(MOSCR_INSTR_IRQ);   // a setting the load must bring back
        const int saved = DOSC.irqMode;
        SavePanelTo(path);
        EXPECT_EQ(RememberedPath, path.string());
        EXPECT_EQ(FileBytes(path), ImageBytes(DOSC));
        Menu(MOSCR_INSTR_IRQ);
        LoadPanelFrom(path);
        EXPECT_EQ(DOSC.irqMode, saved);
    }
}

// A name longer than its file system takes, or a path longer than the system
// takes, is refused in a box with the path and why, on saving and on opening.
// A path too long for any call is named by its beginning and not remembered.
TEST_F(PanelFileTest, TooLongNameOrPathSaysWhy)
{
    SavePanelTo(Path("a.osc"));
    const std::vector<uint8_t> panel = ImageBytes(DOSC);
    const std::string longName = DeepPath(Path("named").string(), 600, std::string(252, 'n') + ".osc");
    const std::string deep = MakeDeepFolder(Path("deep").string(), PATH_MAX - 6);
    ASSERT_FALSE(longName.empty() || deep.empty());
    const std::string atLimit = deep + "/b.osc";   // 4096 bytes: no room left for the ending zero
    const std::string pastLimit = deep + "/" + std::string(250, 'p') + ".osc";
    ASSERT_EQ(atLimit.size(), static_cast<size_t>(PATH_MAX));
    const struct {
        std::string path, shown;
        const char *reason;
    } cases[] = {
        {longName, PathForBox(longName), kNameTooLong},
        {atLimit, ShownTooLong(atLimit), kPathTooLong},
        {pastLimit, ShownTooLong(pastLimit), kPathTooLong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.size());
        const std::string remembered = RememberedPath;
        SavePanelTo(c.path, kWriteError, c.reason);
        ExpectBoxShowing(kWriteError, c.shown, c.reason);
        LoadPanelFrom(c.path, kReadError, c.reason);
        ExpectBoxShowing(kReadError, c.shown, c.reason);
        if (std::strcmp(c.reason, kPathTooLong) == 0) {
            EXPECT_EQ(RememberedPath, remembered);
        }
        EXPECT_EQ(ImageBytes(DOSC), panel);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.osc", "deep", "named"}));
}

// On a full disk a save in place (a file the operator may write in a folder he
// may not) says there is no room and keeps the old file byte for byte.
TEST_F(PanelFileTest, SaveInPlaceOnAFullDiskKeepsTheOldFile)
{
    const int status = SaveInPlaceOnAFullDisk("a.osc", std::vector<uint8_t>(3000, 0x5A), [](const fs::path &path) {
        SavePanelTo(path, kWriteError, kNoSpace);
    });
    if (status == kNoOwnFileSystem) GTEST_SKIP() << "no full file system of the test's own: mounting one takes root";
    EXPECT_EQ(status, 0);
}

// A file the operator may not write is not replaced, though his folder would
// let a new file take its place; a file he may write in a folder he may not
// is saved, written in place. Both run as an unprivileged owner of the files.
TEST_F(PanelFileTest, SaveFollowsTheFilesOwnPermissions)
{
    const char kNoPermission[] = "Нет прав доступа.";
    const std::vector<uint8_t> old(kOscFileSize, 0x11);
    ASSERT_TRUE(ReplaceFile(Path("a.osc").string(), old).ok());
    ASSERT_TRUE(GiveToUnprivileged(Path("").string()) && GiveToUnprivileged(Path("a.osc").string()));
    ASSERT_EQ(chmod(Path("a.osc").c_str(), 0444), 0);
    EXPECT_EQ(RunUnprivileged([&] {
                  SavePanelTo(Path("a.osc"), kWriteError, kNoPermission);
                  return UilTestPopupLog().back().request.message == Path("a.osc").string() + "\n" + kNoPermission;
              }),
              0);
    EXPECT_EQ(FileBytes(Path("a.osc")), old);

    ASSERT_EQ(chmod(Path("a.osc").c_str(), 0644), 0);
    ASSERT_EQ(chmod(Path("").c_str(), 0555), 0);
    EXPECT_EQ(RunUnprivileged([&] {
                  UilTestClearPopupLog();
                  SavePanelTo(Path("a.osc"));
                  return UilTestPopupLog().size() == 1;   // the file dialog, and no box after it
              }),
              0);
    ASSERT_EQ(chmod(Path("").c_str(), 0755), 0);
    EXPECT_EQ(FileBytes(Path("a.osc")), ImageBytes(DOSC));
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.osc"});
}

// The save dialog gives a name typed without an extension the pattern's, so
// "Открыть панель" shows the file under "*.osc".
TEST_F(PanelFileTest, SaveDialogAddsThePatternsExtension)
{
    SavePanelTo(Path("set1"));
    EXPECT_EQ(RememberedPath, Path("set1.osc").string());
    SavePanelTo(Path("set2.bak"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"set1.osc", "set2.bak"}));
    EXPECT_EQ(FileBytes(Path("set1.osc")), ImageBytes(DOSC));
    LoadPanelFrom(Path("set1"), kReadError, "Нет такого файла или папки.");
    EXPECT_EQ(RememberedPath, Path("set1").string()) << "an open dialog takes the name as it is";
}

TEST_F(PanelFileTest, CancelStillShowsTheSelectionDialog)
{
    HidePanel(Panels[5]);
    UilTestExpectFileSelect(VAL_NO_FILE_SELECTED, "");
    Menu(MOSCR_FILE_OPEN);
    EXPECT_TRUE(UilTestPanel(Panels[5]).visible);
}

// A panel saved in the generation mode shows, once loaded, the form it holds
// with the controls that form uses, whatever form the strip showed before;
// what the strip then shows is what a start sends to the generator.
TEST_F(PanelFileTest, LoadedGenerationPanelShowsTheControlsOfItsForm)
{
    struct FormCase {
        int saved;   // the form of the file; 0, the record's default, is taken as the level form
        int before;  // the form the strip shows when the file is loaded
        int shown;
    };
    const FormCase cases[] = {{1, 2, 1}, {1, 4, 1}, {2, 1, 2}, {4, 1, 4}, {2, 4, 2}, {0, 4, 1}};
    Menu(MOSCR_REGIM_GNRT);
    ASSERT_EQ(DOSC.mode, 3);
    const int gnrt = Panels[13];
    for (const FormCase &c : cases) {
        SCOPED_TRACE("saved form " + std::to_string(c.saved) + ", strip on form " + std::to_string(c.before));
        if (c.saved == 0) {
            DoscRecord image = DOSC;
            image.genForm = 0;
            WriteImage(Path("g.osc"), image);
        } else {
            UilTestSetValue(gnrt, GNRT_GFORMA, c.saved);
            UilTestSetValue(gnrt, GNRT_GUM, -0.5);
            UilTestSetValue(gnrt, GNRT_GUP, 1.0);
            UilTestSetValue(gnrt, GNRT_GT, 2e-6);
            ASSERT_EQ(DOSC.genForm, c.saved);
            Menu(MOSCR_INSTR_TRIGG);   // the start stores the strip's levels and period
            SavePanelTo(Path("g.osc"));
        }
        UilTestSetValue(gnrt, GNRT_GFORMA, c.before);
        UilTestDrain();
        ASSERT_EQ(UilTestAttr(gnrt, GNRT_GUM, ATTR_VISIBLE), c.before > 1 ? 1 : 0);

        LoadPanelFrom(Path("g.osc"));

        EXPECT_EQ(UilTestValue(gnrt, GNRT_GFORMA), c.shown);
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GUP, ATTR_VISIBLE), 1);
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GUM, ATTR_VISIBLE), c.shown > 1 ? 1 : 0) << "Uн";
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GT, ATTR_VISIBLE), c.shown > 1 ? 1 : 0) << "Период";
        for (const int output : {1, 0}) {
            SetCtrlVal(gnrt, GNRT_EXT, output);
            Menu(MOSCR_INSTR_TRIGG);
            ZorvexSimGenerator gen{};
            ASSERT_EQ(zorvex_sim_generator_state(0, &gen), 0);
            EXPECT_EQ(gen.form, c.shown);
            EXPECT_EQ(gen.output, UilTestValue(gnrt, GNRT_EXT) + 1) << "the output switch shows what is sent";
            if (c.shown > 1) {
                EXPECT_DOUBLE_EQ(gen.levels[0], UilTestValue(gnrt, GNRT_GUM));
                EXPECT_DOUBLE_EQ(gen.period, UilTestValue(gnrt, GNRT_GT));
            }
            EXPECT_DOUBLE_EQ(gen.levels[c.shown == 1 ? 0 : c.shown == 2 ? 1 : 2], UilTestValue(gnrt, GNRT_GUP));
        }
    }
}

// --- reconciliation of stored and present modules (three present, two open) ------------------------

class ReconcileTest : public FilesBase {
protected:
    void BuildBench() override { zorvex_sim_bench_default(3); }
    void SetUp() override
    {
        FilesBase::SetUp();
        OpenModule(0);
        OpenModule(1);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nOpen, 2);
        file_ = DOSC;
        zorvex_sim_journal_clear();
    }
    void Load()
    {
        WriteImage(Path("r.osc"), file_);
        LoadPanelFrom(Path("r.osc"));
    }
    DoscRecord file_;
};

TEST_F(ReconcileTest, ModuleClosedInTheFileIsClosed)
{
    uint32_t session = DOSC.instruments[1].session;
    file_.instruments[1].isOpen = 0;
    Load();
    auto closes = TelvikJournal("zorvex_close(");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].rfind("zorvex_close(" + std::to_string(session) + ")", 0), 0u);
    EXPECT_EQ(DOSC.instruments[1].isOpen, 0);
    EXPECT_EQ(DOSC.instruments[1].session, 0u);
    EXPECT_EQ(DOSC.nOpen, 1);
    EXPECT_EQ(DOSC.nChan, 4);
    EXPECT_EQ(DOSC.nSel, 4);
}

TEST_F(ReconcileTest, ModuleOpenInTheFileButAbsentIsSkipped)
{
    DoscRecord live = DOSC;
    file_.instruments[1].slot = 9;   // no such module here
    file_.channels[1][0][0].range = 3;
    file_.trigLevel = 0.125;
    Load();
    EXPECT_EQ(DOSC.nFound, 3);
    EXPECT_EQ(DOSC.trigLevel, 0.125) << "header fields come from the file";
    EXPECT_EQ(DOSC.channels[1][0][0].range, live.channels[1][0][0].range);
    EXPECT_EQ(DOSC.instruments[1].slot, live.instruments[1].slot);
    EXPECT_EQ(DOSC.instruments[1].isOpen, 1);
    EXPECT_TRUE(TelvikJournal("zorvex_init(").empty());
    EXPECT_TRUE(TelvikJournal("zorvex_close(").empty());
}

TEST_F(ReconcileTest, ModuleOpenInTheFileAndPresentButNotOpenIsOpened)
{
    ASSERT_EQ(DOSC.instruments[2].isOpen, 0);
    file_.instruments[2].isOpen = 1;
    file_.channels[2][0][0].range = 3;
    file_.channels[2][0][0].selected = 1;
    file_.channels[2][0][0].initialised = 1;   // else the strip building gives it 5 V
    Load();
    EXPECT_EQ(TelvikJournal("zorvex_init(").size(), 1u);
    EXPECT_EQ(DOSC.instruments[2].isOpen, 1);
    EXPECT_GT(DOSC.instruments[2].session, 1u);
    EXPECT_EQ(DOSC.nOpen, 3);
    EXPECT_EQ(DOSC.channels[2][0][0].range, 3);
    EXPECT_EQ(DOSC.nSel, 9);
}

TEST_F(ReconcileTest, ModuleWithALiveSessionIsMarkedOpenWithoutTheDriver)
{
    DOSC.instruments[2].session = 1;   // listed without a usable session
    file_.instruments[2].isOpen = 1;
    file_.channels[2][1][1].range = 9;
    Load();
    EXPECT_TRUE(TelvikJournal("zorvex_init(").empty());
    EXPECT_EQ(DOSC.instruments[2].isOpen, 1);
    EXPECT_EQ(DOSC.instruments[2].session, 1u);
    EXPECT_EQ(DOSC.channels[2][1][1].range, 9);
    DOSC.instruments[2].session = 0;
}

TEST_F(ReconcileTest, FileWithoutAnyPresentModuleKeepsTheLiveOnes)
{
    DoscRecord live = DOSC;
    for (int i = 0; i < 3; ++i) file_.instruments[i].intf = 5;
    file_.nFound = 3;
    file_.genPeriod = 1e-4;
    Load();
    EXPECT_EQ(std::memcmp(DOSC.instruments, live.instruments, sizeof live.instruments), 0);
    EXPECT_EQ(DOSC.nFound, 3);
    EXPECT_EQ(DOSC.genPeriod, 1e-4);
}

class TenModulesTest : public FilesBase {
protected:
    void BuildBench() override { zorvex_sim_bench_default(10); }
};

TEST_F(TenModulesTest, OnlyInputsAndChannelsOfMatchedModulesChange)
{
    OpenAndSelectAll();
    ASSERT_EQ(DOSC.nOpen, 10);
    DoscRecord live = DOSC;
    DoscRecord file = DOSC;
    for (auto &instr : file.channels)
        for (auto &input : instr)
            for (ChannelRec &c : input) c.range = 8;
    file.inputs[9][1].slope = 1;
    for (InstrumentRec &r : file.instruments) std::snprintf(r.displayName, sizeof r.displayName, "stored");
    WriteImage(Path("ten.osc"), file);
    zorvex_sim_journal_clear();
    LoadPanelFrom(Path("ten.osc"));
    EXPECT_EQ(std::memcmp(DOSC.instruments, live.instruments, sizeof live.instruments), 0)
        << "the modules' own records stay the live ones";
    for (int i = 0; i < DOSC.nSel; ++i) EXPECT_EQ(SelChannel(i)->range, 8) << i;
    EXPECT_EQ(DOSC.inputs[9][1].slope, 1);
    EXPECT_TRUE(TelvikJournal("zorvex_init(").empty());
    EXPECT_TRUE(TelvikJournal("zorvex_close(").empty());
}

class NoModuleFileTest : public FilesBase {
protected:
    void BuildBench() override { zorvex_sim_bench_default(0); }
};

TEST_F(NoModuleFileTest, LoadNeedsAModule)
{
    DoscRecord file = DOSC_default;
    file.trigLevel = 0.5;
    WriteImage(Path("x.osc"), file);
    LoadPanelFrom(Path("x.osc"), "ТЕЛ-ВИК", "Нет инициализированных иструментов.\nВосстановление панели невозможно.");
    EXPECT_EQ(DOSC.trigLevel, 0.0) << "the file is not read";
    EXPECT_EQ(UilTestPanelTitle(MainPanel), "ТЕЛ-ВИК");
}

// --- signal files (one module of 4 K samples per input) -----------------------------------------------

class SignalFileTest : public FilesBase {
protected:
    virtual int MemoryK() const { return 4; }
    void BuildBench() override
    {
        ZorvexSimModuleSpec spec = ZorvexSimTelvik(0, 2);
        spec.memoryK = MemoryK();
        zorvex_sim_bench_add(&spec);
    }
    void SetUp() override
    {
        FilesBase::SetUp();
        OpenAndSelectAll();
        ASSERT_EQ(DOSC.maxRamK, MemoryK());
        ch_ = SelChannel(0);
        ASSERT_EQ(ChannelBufferLength(ch_), MemoryK() * 1024u);
    }
    double *Buffer() { return ChannelBuffer(ch_); }
    void SaveSignalTo(const fs::path &path, const char *title = nullptr)
    {
        Dialog(MOSCR_FILE_SAVEW, VAL_NEW_FILE_SELECTED, path, title, nullptr);
    }
    void OpenSignalFrom(const fs::path &path, const char *title = nullptr)
    {
        Dialog(MOSCR_FILE_OPENW, VAL_EXISTING_FILE_SELECTED, path, title, nullptr);
    }
    void Fill(double value) { std::fill(Buffer(), Buffer() + ChannelBufferLength(ch_), value); }
    // Samples whose bytes hold 0x0A, 0x0D 0x0A and a lone 0x0D.
    static std::vector<double> Awkward(size_t n)
    {
        std::vector<uint8_t> raw(n * 8);
        const uint8_t pattern[] = {0x0A, 0x0D, 0x0A, 0x0D, 0x41, 0x0A, 0x0A, 0x0D, 0x3F, 0x0D};
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = pattern[i % sizeof pattern] ^ static_cast<uint8_t>((i / 40) & 0x10);
        std::vector<double> v(n);
        std::memcpy(v.data(), raw.data(), raw.size());
        return v;
    }
    ChannelRec *ch_ = nullptr;
};

TEST_F(SignalFileTest, RoundTripThroughLineFeedAndCarriageReturnBytes)
{
    std::vector<double> samples = Awkward(4096);
    std::memcpy(Buffer(), samples.data(), samples.size() * 8);
    SaveSignalTo(Path("s.wfm"));
    std::vector<uint8_t> file = FileBytes(Path("s.wfm"));
    std::vector<uint8_t> expected = WfmEncode(std::span(samples.data(), 1024));   // the record length
    EXPECT_EQ(file, expected);
    EXPECT_GT(file.size(), 1024u * 8) << "every 0x0A took a 0x0D before it";

    Fill(7.0);
    OpenSignalFrom(Path("s.wfm"));
    EXPECT_EQ(std::memcmp(Buffer(), samples.data(), 1024 * 8), 0);
    for (size_t i = 1024; i < 4096; ++i) ASSERT_EQ(Buffer()[i], 0.0) << i;
}

TEST_F(SignalFileTest, ShortFileLeavesZerosAfterItsSamples)
{
    std::vector<double> ten(10, -1.25);
    ASSERT_TRUE(ReplaceFile(Path("short.wfm").string(), WfmEncode(ten)).ok());
    Fill(3.0);
    OpenSignalFrom(Path("short.wfm"));
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(Buffer()[i], -1.25);
    for (size_t i = 10; i < 4096; ++i) ASSERT_EQ(Buffer()[i], 0.0) << i;
    EXPECT_EQ(DOSC.npoints[TimeSlot()], 1024) << "the record length is not changed";
}

TEST_F(SignalFileTest, LongFileIsReadUpToTheMemoryDepth)
{
    std::vector<double> many(5000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
    ASSERT_TRUE(ReplaceFile(Path("long.wfm").string(), WfmEncode(many)).ok());
    OpenSignalFrom(Path("long.wfm"));
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(Buffer()[i], static_cast<double>(i));
}

TEST_F(SignalFileTest, SaveOverALongerFileLeavesOnlyTheNewSamples)
{
    ASSERT_TRUE(ReplaceFile(Path("old.wfm").string(), std::vector<uint8_t>(100000, 0x55)).ok());
    Fill(1.0);
    SaveSignalTo(Path("old.wfm"));
    EXPECT_EQ(FileBytes(Path("old.wfm")).size(), 1024u * 8);
}

TEST_F(SignalFileTest, SaveNeverReadsPastTheBuffer)
{
    DOSC.npoints[TimeSlot()] = 8192;   // longer than the 4096-sample buffer
    Fill(2.0);
    SaveSignalTo(Path("cap.wfm"));
    std::vector<double> back(8192, -1.0);
    EXPECT_EQ(WfmDecode(FileBytes(Path("cap.wfm")), back), 4096u);
    DOSC.npoints[TimeSlot()] = 1024;
}

TEST_F(SignalFileTest, FileThatCannotBeReadNamesThePathAndWhyAndLeavesTheBufferAlone)
{
    NoHang guard;
    for (const Unreadable &u : UnreadablePaths()) {
        SCOPED_TRACE(u.path);
        Fill(4.0);
        OpenSignalFrom(u.path, kReadError);
        ExpectFileBox(kReadError, u.path, u.reason);
        for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(Buffer()[i], 4.0) << i;
    }
}

// Empty, a part of a sample at the end, or a value that is no finite number:
// not a signal. Refused with the read-error box saying why, the record kept.
TEST_F(SignalFileTest, FileThatIsNoSignalIsRefusedWithWhy)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const char kEmpty[] = "Файл пуст.";
    const char kPartial[] = "В файле не целое число отсчётов (по 8 байт).";
    const char kNotFinite[] = "Файл содержит значение, не являющееся конечным числом.";
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *reason;
    };
    auto withSample = [](size_t n, size_t at, double v) {
        std::vector<double> s(n, 0.5);
        s[at] = v;
        return WfmEncode(s);
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Two samples with a 0x0A byte each: 18 bytes stored, 16 of them leave 14 bytes of data.
    std::vector<double> lineFeeds(2);
    const uint8_t lineFeedSample[8] = {0x0A, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    for (double &v : lineFeeds) std::memcpy(&v, lineFeedSample, 8);
    const Case cases[] = {
        {"empty", {}, kEmpty},
        {"1001 bytes", cut(withSample(200, 0, 1.0), 1001), kPartial},
        {"one sample and a byte", cut(withSample(2, 0, 1.0), 9), kPartial},
        {"16 bytes holding 14 of data", cut(WfmEncode(lineFeeds), 16), kPartial},
        {"NaN first", withSample(10, 0, nan), kNotFinite},
        {"infinity inside", withSample(1024, 500, inf), kNotFinite},
        {"minus infinity last", withSample(4096, 4095, -inf), kNotFinite},
        {"bytes of a file that is no signal", std::vector<uint8_t>(8192, 0xFF), kNotFinite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ReplaceFile(Path("bad.wfm").string(), c.bytes).ok());
        Fill(4.0);
        OpenSignalFrom(Path("bad.wfm"), kReadError);
        ExpectFileBox(kReadError, Path("bad.wfm"), c.reason);
        for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(Buffer()[i], 4.0) << i;
    }
}

TEST_F(SignalFileTest, ChannelWithoutABufferOffersNoDialog)
{
    FreeSampleBuffer(ChannelInput(ch_)->buf[ch_->sub]);
    Menu(MOSCR_FILE_SAVEW);   // an unexpected dialog fails the test
    Menu(MOSCR_FILE_OPENW);
}

TEST_F(SignalFileTest, FailedSaveNamesThePathAndWhy)
{
    for (const Unreadable &u : UnwritablePaths()) {
        SCOPED_TRACE(u.path);
        SaveSignalTo(u.path, kWriteError);
        ExpectFileBox(kWriteError, u.path, u.reason);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.x", "pipe.x"}));
    EXPECT_TRUE(fs::is_fifo(Path("pipe.x")));
}

TEST_F(SignalFileTest, SaveThatCannotCompleteKeepsTheOldFile)
{
    std::vector<double> oldSamples(2048, -0.5);
    const std::vector<uint8_t> old = WfmEncode(oldSamples);
    ASSERT_TRUE(ReplaceFile(Path("s.wfm").string(), old).ok());
    Fill(1.0);
    {
        FileSizeLimit limit(4096);   // half the record's 8192 bytes
        ASSERT_TRUE(limit.set()) << "the start-up leaves SIGXFSZ to end the program";
        SaveSignalTo(Path("s.wfm"), kWriteError);
        ExpectFileBox(kWriteError, Path("s.wfm"), kTooLarge);
    }
    EXPECT_EQ(FileBytes(Path("s.wfm")), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"s.wfm"});

    SaveSignalTo(Path("s.wfm"));
    EXPECT_EQ(FileBytes(Path("s.wfm")), WfmEncode(std::span(Buffer(), 1024)));
    EXPECT_EQ(Entries(), std::vector<std::string>{"s.wfm"});
}

// The signal dialogs take any path the system takes; one longer is named in a box that says why.
TEST_F(SignalFileTest, LongPathIsSavedAndLoadedBackAndOnePastTheLimitSaysWhy)
{
    const std::string path = DeepPath(Path("deep").string(), PATH_MAX - 1, "s.wfm");
    ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
    Fill(1.5);
    SaveSignalTo(path);
    Fill(0.0);
    OpenSignalFrom(path);
    EXPECT_EQ(Buffer()[1023], 1.5);

    const std::string tooLong = path + "/x.wfm";
    SaveSignalTo(tooLong, kWriteError);
    ExpectBoxShowing(kWriteError, ShownTooLong(tooLong), kPathTooLong);
    Fill(3.0);
    OpenSignalFrom(tooLong, kReadError);
    ExpectBoxShowing(kReadError, ShownTooLong(tooLong), kPathTooLong);
    EXPECT_EQ(Buffer()[1023], 3.0);
    EXPECT_EQ(RememberedPath, path);
}

// A module of 8K samples: its whole record is a signal file of 64 KiB.
class LongSignalFileTest : public SignalFileTest {
protected:
    int MemoryK() const override { return 8; }
};

// On a full disk a save in place of a 64 KiB record over a file of 40000
// bytes says there is no room and keeps the old file byte for byte.
TEST_F(LongSignalFileTest, SaveInPlaceOnAFullDiskKeepsTheOldFile)
{
    DOSC.npoints[TimeSlot()] = 8192;
    Fill(1.0);   // samples without a 0x0A byte: 8 bytes each in the file
    ASSERT_EQ(WfmEncode(std::span(Buffer(), 8192)).size(), 65536u);
    const int status = SaveInPlaceOnAFullDisk("s.wfm", std::vector<uint8_t>(40000, 0x5A),
                                              [this](const fs::path &path) { SaveSignalTo(path, kWriteError); });
    if (status == kNoOwnFileSystem) GTEST_SKIP() << "no full file system of the test's own: mounting one takes root";
    EXPECT_EQ(status, 0);
}

TEST_F(SignalFileTest, SaveDialogAddsThePatternsExtension)
{
    Fill(1.5);
    SaveSignalTo(Path("sig"));
    EXPECT_EQ(RememberedPath, Path("sig.wfm").string());
    EXPECT_EQ(Entries(), std::vector<std::string>{"sig.wfm"});
    Fill(0.0);
    OpenSignalFrom(Path("sig.wfm"));
    EXPECT_EQ(Buffer()[1023], 1.5);
}

}  // namespace
