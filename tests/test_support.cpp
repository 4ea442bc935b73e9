// jpeglib.h wants FILE and size_t declared first.
#include "test_support.h"

#include <jpeglib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/text_fit.h"
#include "label/label.h"
#include "options/options.h"
#include "page/render_module.h"
#include "platform/cp437.h"
#include "platform/video.h"
#include "print/printer_channel.h"
#include "printers/cups_module.h"
#include "printout/print_layout.h"
#include "screen/display.h"
#include "shell/app.h"
#include "tags/audio_files.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {
// No test ever prints on the machine's own printers: the program (and the
// real binaries the tests start) find no CUPS server unless a test starts
// its own and names it.
const bool no_system_cups = [] {
  // Nor in the user's settings: a settings folder of the test process's
  // own, gone when it ends.
  static char settings[] = "/tmp/zentrov-settings-XXXXXX";
  // Whether the folder was made is mkdtemp's answer: its random name may
  // itself end in an X.
  const bool made = ::mkdtemp(settings) != nullptr;
  // mkdtemp has written the real name over the X's in the array, and setenv copies it. The array
  // is static because the exit handler below still reads it long after this lambda has returned.
  if (made) {
    ::setenv("XDG_CONFIG_HOME", settings, 1);
    // atexit takes a plain function pointer, which a lambda can become only if it captures
    // nothing. The static array can be used without a capture.
    std::atexit([] {
      std::error_code ec;  // an exit handler never throws
      std::filesystem::remove_all(settings, ec);
    });
  }
  ::setenv("CUPS_SERVER", "/nonexistent/zentrov-tests/cups.sock", 1);
  ::unsetenv("ZENTROV_LPT1");
  ::unsetenv("ZENTROV_LPT2");
  // Nor the machine's paper: a test that wants one says so.
  ::unsetenv("PAPERSIZE");
  ::setenv("PAPERCONF", "/nonexistent/zentrov-tests/papersize", 1);
  // The state folder shares the settings folder and goes with it. If that folder was not made, the
  // variable is cleared so that a value inherited from the shell does not stay in force.
  if (!made)
    ::unsetenv("XDG_STATE_HOME");
  else
    ::setenv("XDG_STATE_HOME", settings, 1);
  // The value itself means nothing: defining a variable is what makes the block run at start-up.
  // Definitions in one source file are initialised in order, so the environment is set before the
  // modules below are linked in.
  return true;
}();

// The tests call the renderer, the CUPS client and TagLib in their own
// process (the binaries they start open the modules).
const bool linked_in = [] {
  page::link_in_renderer(zentrov_render_module());
  printers::link_in_cups(zentrov_cups_module());
  link_in_tags(zentrov_tags_module());
  link_in_text(zentrov_text_module());
  return true;
}();
}  // namespace

// Decodes a row into one code point per cell, so that columns can be used as indexes; in the UTF-8
// text a line-drawing character takes three bytes. A row that is not there gives an empty string.
std::u32string screen_dump::cells(int row) const {
  std::u32string out;
  if (row < 0 || row >= static_cast<int>(rows.size())) return out;
  const std::string& s = rows[static_cast<size_t>(row)];
  for (size_t i = 0; i < s.size();) out += pc::next_utf8(s, i);
  return out;
}

// Cuts by column and encodes again as UTF-8. The cut stops at the end of the row, so the result
// can be shorter than width; col must not be negative.
std::string screen_dump::text(int col, int row, int width) const {
  std::u32string c = cells(row);
  std::string out;
  for (int i = col; i < col + width && i < static_cast<int>(c.size()); ++i)
    pc::append_utf8(out, c[static_cast<size_t>(i)]);
  return out;
}

// Each cell is two hex digits: column 3 is the pair at offset 6, and "1F" gives 31. A row that is
// not there gives -1, but a column past the end of the row throws.
int screen_dump::attr(int col, int row) const {
  if (row < 0 || row >= static_cast<int>(attrs.size())) return -1;
  return std::stoi(attrs[static_cast<size_t>(row)].substr(static_cast<size_t>(col) * 2, 2), nullptr,
                   16);
}

// The same two digits per cell left as text, so a whole run can be compared at once: width 3 gives
// up to six digits.
std::string screen_dump::attr_text(int col, int row, int width) const {
  if (row < 0 || row >= static_cast<int>(attrs.size())) return {};
  return attrs[static_cast<size_t>(row)].substr(static_cast<size_t>(col) * 2,
                                                static_cast<size_t>(width) * 2);
}

std::string screen_dump::screen() const { return raw; }

// Gives a prefix for a shell command, ending in a blank, that runs it as user and group 65534. For
// a test process that is not root it is empty, so callers can put it in front either way. The
// command gets a state folder of its own, handed over to that user. The mkdir result is left alone
// because the folder may exist from an earlier call on the same box.
std::string as_ordinary_user(const sandbox& box) {
  if (::geteuid() != 0) return {};
  std::string state = box.path(".state-of-nobody");
  ::mkdir(state.c_str(), 0700);
  if (::chown(state.c_str(), 65534, 65534) != 0) std::abort();
  return "setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_STATE_HOME='" + state + "' ";
}

namespace {

// The folder of the copies, made once (none when the build itself will do).
const std::string& ordinary_user_bin() {
  // Worked out on the first call and kept. An empty string means that the build's own binaries
  // will do, either because the tests are not run by root or because user 65534 can already
  // execute them.
  static const std::string bin = []() -> std::string {
    if (::geteuid() != 0) return {};
    // The question is asked as the other user, since the answer depends on every folder along the
    // path and not just on the file's own mode.
    std::string reachable = command_output(
        "setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
        std::string(ZENTROV_BINARY) + "' && echo yes");
    if (reachable == "yes\n") return {};
    static char top[] = "/tmp/zentrov-bin-XXXXXX";
    // mkdtemp makes a folder only its owner can enter, so its mode is opened to 0755 for the other
    // user to get in.
    if (!::mkdtemp(top)) std::abort();
    ::chmod(top, 0755);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(top, ec);
    });
    std::string built = fs::path(ZENTROV_BINARY).parent_path().string();
    fs::path bin_dir = fs::path(top) / "bin";
    // The modules are placed relative to the copied programs, as ZENTROV_MODULES_FROM_BIN gives
    // it, so that the copies find them by the same relative path.
    fs::path lib_dir = bin_dir / ZENTROV_MODULES_FROM_BIN;
    fs::create_directories(bin_dir);
    fs::create_directories(lib_dir);
    for (const char* program : {"zentrov", "zentrov-headless"})
      fs::copy_file(fs::path(built) / program, bin_dir / program);
    for (const fs::directory_entry& e : fs::directory_iterator(built))
      if (e.path().extension() == ".so") fs::copy_file(e.path(), lib_dir / e.path().filename());
    // Every folder made on the way is the kind the module loader trusts.
    for (fs::path p = lib_dir; p.string().size() > std::strlen(top); p = p.parent_path())
      ::chmod(p.c_str(), 0755);
    return bin_dir.string();
  }();
  return bin;
}

}  // namespace

// Uses the copy if one had to be made and the build's own binary otherwise. The copies are removed
// when the test process ends, so the path holds only until then.
const std::string& program_for_ordinary_user() {
  static const std::string path =
      ordinary_user_bin().empty() ? std::string(ZENTROV_BINARY) : ordinary_user_bin() + "/zentrov";
  return path;
}

const std::string& headless_for_ordinary_user() {
  static const std::string path = ordinary_user_bin().empty()
                                      ? std::string(ZENTROV_HEADLESS)
                                      : ordinary_user_bin() + "/zentrov-headless";
  return path;
}

// mkdtemp writes the final name into its argument, so the pattern goes into a writable buffer with
// a zero at the end. On failure the process stops, as each path of the sandbox is built on this
// folder.
sandbox::sandbox() {
  std::string pattern = (fs::temp_directory_path() / "zentrov-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  dir_ = buf.data();
}

// The error_code form reports trouble through ec instead of throwing, which a destructor must not
// do.
sandbox::~sandbox() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// Replaces a file of the same name. Binary mode keeps CR LF and bytes such as 0x1A just as they
// were given, and the stream is closed on return, so a program started next sees the whole file.
void sandbox::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path(name), std::ios::binary);
  out << bytes;
}

// A file that is not there reads as an empty string, just like an empty file; use exists() to tell
// the two apart.
std::string sandbox::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool sandbox::exists(const std::string& name) const { return fs::exists(path(name)); }

// Puts a copy of the help file into the sandbox under the name zentrov.hlp.
void sandbox::with_help() const {
  std::ifstream in(ZENTROV_HELP_FILE, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  write("zentrov.hlp", ss.str());
}

// Changes the working folder of the whole test process, so relative paths used by code under test
// land in the box.
in_sandbox::in_sandbox() : old_(fs::current_path().string()) { fs::current_path(box_.dir()); }
// The body of a destructor runs before the members are destroyed, so the process has left the
// folder by the time box_ removes it.
in_sandbox::~in_sandbox() { fs::current_path(old_); }

namespace {

// Makes one shell word of the text. Within single quotes only the quote itself needs care: it
// closes the string, is written escaped and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

// Runs the headless program in this folder and sorts its output into a screen_dump. The folder,
// the arguments and the script are quoted, but env goes in as it stands, so it may hold several
// NAME=value words.
screen_dump sandbox::run(const std::string& script, std::vector<std::string> args,
                         const std::string& env) const {
  std::string cmd = (env.empty() ? std::string() : "env " + env + " ") + quote(ZENTROV_HEADLESS) +
                    " --dir " + quote(dir_) + " --attrs";
  for (const std::string& a : args) cmd += " " + quote(a);
  // Error output joins the normal output, so a message from the program shows up in raw and in the
  // failure text below.
  cmd += " " + quote(script) + " 2>&1";
  screen_dump d;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return d;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) d.raw.append(buf, n);
  int status = ::pclose(p);
  // A bad exit marks the test as failed but does not stop it; the output is still taken apart
  // below.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << d.raw;
  std::istringstream lines(d.raw);
  std::string line;
  while (std::getline(lines, line)) {
    // The lines are told apart by prefix and position. "beeps: 2" and "ended: ..." may stand
    // anywhere; of the others the first 25 are the screen's rows and those after them the
    // attribute rows.
    if (line.rfind("beeps: ", 0) == 0)
      d.beeps = std::stoi(line.substr(7));
    else if (line.rfind("ended: ", 0) == 0)
      d.ended = line.substr(7);
    else if (d.rows.size() < 25)
      d.rows.push_back(line);
    else
      d.attrs.push_back(line);
  }
  return d;
}

// A script that does not parse fails the test and is replaced by an empty one. The backend is
// installed before the program is reset, and the destructor resets before taking it out, so both
// resets have one in place. The backend setting is global and the destructor clears it, so two of
// these objects must not overlap.
program::program(const std::string& script, pc::headless_config cfg) {
  pc::result<std::vector<pc::script_event>> keys = pc::parse_script(script);
  if (!keys) ADD_FAILURE() << keys.message();
  cfg.script = keys ? std::move(*keys) : std::vector<pc::script_event>{};
  backend_ = std::make_unique<pc::headless_backend>(cfg);
  pc::set_backend(backend_.get());
  reset_program();
}

program::~program() {
  reset_program();
  pc::set_backend(nullptr);
}

// Adds events to a backend already in use, for keys that depend on what the test has done so far.
// A script that does not parse fails the test and adds nothing.
void program::add_keys(const std::string& script) {
  pc::result<std::vector<pc::script_event>> more = pc::parse_script(script);
  if (!more) ADD_FAILURE() << more.message();
  if (more) backend_->add_keys(*more);
}

// Returns true if body came to its end and false if script_ended cut it off. Other exceptions pass
// through to the test.
bool program::run(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const pc::script_ended&) {
    // The exception leaves body from wherever it was thrown, past any code there that would have
    // set this back, so it is cleared for the next run.
    key_hook_busy = 0;
    return false;
  }
}

std::string program::screen() const { return pc::screen_text(false); }

void reset_program() { program_reset(); }

// Reads the video memory of this process, not a dump. A row is 160 bytes with the character in the
// even ones, so column 10 of row 5 is byte 820. The text is cut at column 80 rather than running
// on into the next row.
std::string live_text(int col, int row, int width) {
  const uint8_t* mem = pc::shown_video_memory();
  std::string out;
  for (int c = col; c < col + width && c < 80; ++c)
    pc::append_utf8(out, pc::cp437_to_unicode(mem[row * 160 + c * 2]));
  return out;
}

// The attribute is the odd byte after the character. Neither coordinate is checked.
int live_attr(int col, int row) { return pc::shown_video_memory()[row * 160 + col * 2 + 1]; }

// Two capital hex digits per cell, background half first: 0x1F gives "1F". Like live_text it stops
// at column 80.
std::string live_attrs(int col, int row, int width) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (int c = col; c < col + width && c < 80; ++c) {
    int a = live_attr(c, row);
    out += hex[a >> 4];
    out += hex[a & 15];
  }
  return out;
}

// The file a label makes, written out from the line table.
std::string label_file_text(const label_record& l) {
  // The order of the lines is the file format: eight header lines, the songs of side A, five lines
  // for side B, its songs and the end mark, 14 + 4 * song_lines in all.
  std::vector<std::string> lines = {"Vorquelimbandrostezanuphyl Label File - Version 1.00",
                                    l.owner,
                                    l.tape_id,
                                    l.title_a,
                                    l.artist_a,
                                    l.date_a,
                                    l.nr_a,
                                    l.eq};
  for (int i = 0; i < song_lines; ++i) {
    // Titles and counts alternate line by line; they are not two separate blocks.
    lines.push_back(l.songs_a[i]);
    lines.push_back(l.counts_a[i]);
  }
  // The record has one eq field, and it is written for both sides.
  for (const char* f : {l.title_b, l.artist_b, l.date_b, l.nr_b, l.eq}) lines.push_back(f);
  for (int i = 0; i < song_lines; ++i) {
    lines.push_back(l.songs_b[i]);
    lines.push_back(l.counts_b[i]);
  }
  lines.push_back("EOF");
  std::string out;
  for (const std::string& s : lines) out += s + "\r\n";
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Copies the characters alone, with no padding and no closing zero, so the rest of the field keeps
// what it held. "Pat Doe" changes seven bytes. The text must not be longer than the field.
void set_field(char* field, const std::string& text) {
  std::memcpy(field, text.data(), text.size());
}

// Starts from a cleared record, because set_field writes over only part of each field and relies
// on the rest being in order.
label_of::label_of() { label_clear(&l_, 1); }

label_of& label_of::put(char* field, const std::string& text) {
  set_field(field, text);
  return *this;
}

// An empty count leaves the line's count as label_clear set it. k counts from 0 and must be below
// song_lines.
label_of& label_of::song_a(int k, const std::string& title, const std::string& count) {
  put(l_.songs_a[k], title);
  return count.empty() ? *this : put(l_.counts_a[k], count);
}

label_of& label_of::song_b(int k, const std::string& title, const std::string& count) {
  put(l_.songs_b[k], title);
  return count.empty() ? *this : put(l_.counts_b[k], count);
}

// The chain yields a label_of, which converts to the record on return. The song lines and side B's
// date stay as label_clear left them.
label_record example_label() {
  return label_of()
      .owner("Pat Doe")
      .tape_id("0042")
      .title_a("Blue Train")
      .artist_a("The Quartet")
      .title_b("Night Songs")
      .artist_b("Various Artists")
      .date_a("031588")
      .nr_a("Dolby B")
      .nr_b("DBX")
      .eq("70 uSec");
}

// Builds an options file byte by byte, so that tests can also make ones with an odd version or end
// mark. After the version come three numbers, a 30-byte name and two more numbers: 6 + 30 + 4 = 40
// bytes.
std::string options_file_bytes(int color, int dstrike, int idinc, const std::string& ownfill,
                               int port, const std::string& version, int end_mark) {
  // Low byte first: 300 is 0x012C and gives 2C 01, while -1 gives FF FF.
  auto le16 = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  };
  std::string name = ownfill;
  // Pads a short name with blanks and cuts a long one, so the numbers after it stay at fixed
  // offsets.
  name.resize(30, ' ');
  return "Vorquelimbandrostezanuphyl Option File - Version " + version + le16(color) +
         le16(dstrike) + le16(idinc) + name + le16(port) + le16(end_mark);
}

// The width is the message plus 2, at least 19. The left edge is column 50, or further left if the
// width would run past column 80, and the text begins one column in. Ten characters give width 19
// and column 51; forty give width 42, edge 38 and column 39.
int error_text_col(const std::string& message) {
  int width = static_cast<int>(message.size()) + 2;
  if (width < 19) width = 19;
  return (50 < 80 - width ? 50 : 80 - width) + 1;
}

// Counts characters, not bytes: e acute is two bytes but one column, so at width 3 it gets two
// blanks. Text that is already wide enough comes back uncut.
std::string padded(const std::string& utf8, size_t width) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    pc::next_utf8(utf8, i);
    ++n;
  }
  return n >= width ? utf8 : utf8 + std::string(width - n, ' ');
}

// Returns what the command wrote to its standard output. The exit status is dropped, and a command
// that could not be started gives the same empty string as a silent one.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Sends LPT1 to a file in a sandbox, prints the label and returns the bytes. The box is declared
// before the program and so outlives it.
std::string printout_of(const label_record& l, int dstrike) {
  sandbox box;
  pc::headless_config cfg;
  cfg.lpt[0].file = box.path("lpt1.prn");
  program p("", cfg);
  // Set only after p exists, because its constructor resets the program and could undo values
  // given earlier.
  current_label = l;
  options.dstrike = static_cast<int16_t>(dstrike);
  p.run([] { print_label(); });
  return box.read("lpt1.prn");
}

// Needs XDG_CONFIG_HOME to be set, which no_system_cups does when the test process starts.
std::string user_options_path() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/zentrov/zentrov.opt";
}

// The settings folder is shared by the whole test process, so an options file left behind would be
// there for the tests that run later.
user_options_taken_after::~user_options_taken_after() {
  std::error_code ec;  // none there is as good
  fs::remove(user_options_path(), ec);
}

// Takes a path anywhere on the disk, where sandbox::read stays in its box. Here too an unreadable
// file gives an empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the real program through the shell in the given box, or in a fresh one, and returns its
// exit code and both outputs. args and env are not quoted, so the caller writes them as shell
// text. Standard input is empty, so the program cannot wait for a keyboard.
outcome zentrov(const std::string& args, const std::string& env, const sandbox* box) {
  // The captured output goes to a sandbox of its own, so that no extra files appear in the folder
  // the program works in.
  sandbox fresh, streams;
  const sandbox& where = box ? *box : fresh;
  std::string cmd = "cd '" + where.dir() + "' && env " + env + " " + ZENTROV_BINARY + " " + args +
                    " >'" + streams.path("out") + "' 2>'" + streams.path("err") + "' </dev/null";
  int rc = std::system(cmd.c_str());
  // -1 stands for an end that was not a normal exit. The outputs are read before the two sandboxes
  // are removed on return.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, streams.read("out"), streams.read("err")};
}

// A JPEG of one colour (RGB, or CMYK as Adobe's programs store it), or
// with progressive scans.
std::string jpeg_of(int w, int h, const unsigned char rgb[3], bool cmyk) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error handler has to be in place before the compressor is created, since creating it can
  // already report an error.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Has libjpeg write to a buffer it allocates itself. out and size have their final values only
  // after jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // One row is enough: the picture has a single colour, so the same row is written h times.
  std::vector<unsigned char> row(static_cast<size_t>(w) * (cmyk ? 4 : 3));
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < (cmyk ? 4 : 3); ++k)
      row[static_cast<size_t>(x * (cmyk ? 4 : 3) + k)] = cmyk ? (k == 3 ? 255 : 255 - rgb[k]) : rgb[k];
  // jpeg_write_scanlines moves next_scanline on, which is what ends the loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Copies the finished picture while the buffer still exists. The library leaves that buffer to
  // its caller even after jpeg_destroy_compress, so it is freed here with free.
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace testing_support
