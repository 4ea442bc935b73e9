/*
 * Stands in for the PC while a command prints: the constructor registers the object as the
 * backend, and the destructor takes it away again. A port with a destination passes its calls on
 * to its printer_port. A port without one either appends the bytes to captured_ or, when memory is
 * off too, refuses to attach and reports not ready. print only picks the port in the shared
 * options and starts the printout; the bytes come back through the printer_ methods.
 */
#include "cli/batch_pc.h"

#include <time.h>

#include <cstdlib>

#include "options/options.h"
#include "platform/bios_keys.h"
#include "platform/printer.h"
#include "print/print_layout.h"
#include "shell/app.h"

batch_pc::batch_pc(batch_config cfg) : cfg_(std::move(cfg)) {
  for (int p = 0; p < 2; ++p)
    if (cfg_.lpt[p].is_destination)
      port_[p] = std::make_unique<printers::printer_port>(p, cfg_.lpt[p].destination,
                                                          cfg_.lpt[p].layout);
  // The test is on cover_given and not on the pointer, so that a null cover still reaches the
  // port.
  for (int p = 0; p < 2; ++p)
    if (port_[p] && cfg_.lpt[p].cover_given) port_[p]->cover(cfg_.lpt[p].cover);
  // The ports are made by now, so a call that comes in through the backend finds them.
  pc::set_backend(this);
  program_reset();
  if (options_load() != 0) options_defaults();
}

batch_pc::~batch_pc() { pc::set_backend(nullptr); }

bool batch_pc::print(const label_record& l, int port, const std::string& file) {
  options.prtport = static_cast<int16_t>(port);
  return print_label_unattended(l, file) == 0;
}

std::string batch_pc::card_note(int port) {
  return port_[port] ? port_[port]->take_card_note() : std::string();
}

std::string batch_pc::take_capture(int port) { return std::exchange(captured_[port], {}); }

void batch_pc::hold_printouts(int port) {
  if (port_[port]) port_[port]->hold_printouts();
}

bool batch_pc::holds(int port) const { return port_[port] && port_[port]->holds(); }

bool batch_pc::deliver_held(int port, std::string& why) {
  // With no destination there is nothing to deliver, which counts as success.
  return port_[port] ? port_[port]->deliver_held(why) : true;
}

std::string batch_pc::problem(int port) const {
  return port_[port] ? port_[port]->problem() : std::string();
}

std::string batch_pc::where(int port) const {
  return port_[port] ? port_[port]->where() : "LPT" + std::to_string(port + 1);
}

int batch_pc::last_job(int port) const { return port_[port] ? port_[port]->last_job() : 0; }

uint16_t batch_pc::key_take() { return pc::bios_key(pc::scan::esc, 27); }

pc::local_time batch_pc::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  ::localtime_r(&ts.tv_sec, &t);
  // tm counts years from 1900 and months from 0. Nanoseconds are cut to milliseconds, not rounded:
  // 987654321 becomes 987.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

bool batch_pc::printer_attach(int port) {
  if (port_[port]) return port_[port]->attach();
  return cfg_.lpt[port].memory;
}

bool batch_pc::printer_detach(int port) { return port_[port] ? port_[port]->detach() : true; }

bool batch_pc::printer_write(int port, const uint8_t* data, size_t n) {
  if (port_[port]) return port_[port]->write(data, n);
  if (!cfg_.lpt[port].memory) return false;
  captured_[port].append(reinterpret_cast<const char*>(data), n);
  return true;
}

uint8_t batch_pc::printer_status(int port) {
  if (port_[port]) return port_[port]->status();
  return cfg_.lpt[port].memory ? pc::printer_ready : pc::printer_not_ready;
}

void batch_pc::printer_title(int port, const std::string& title) {
  if (port_[port]) port_[port]->title(title);
}

void batch_pc::printer_card(int port, const pc::card_text& card) {
  if (port_[port]) port_[port]->card(card);
}

void batch_pc::printer_cancel(int port) {
  if (port_[port]) port_[port]->cancel();
}

void batch_pc::end_program(int code) { std::exit(code); }
