#include <string>

#include "label/label.h"
#include "platform/printer.h"
#include "print/printer_channel.h"
#include "printout/print_layout.h"
#include "screen/message.h"

namespace {

// The block's lines to the open printer (the port's text mode makes each
// line end CR LF, as escp_document has it); false when Esc stopped it.
bool send_block(const label_record& label) {
  for (const print_step& s : label_print_steps(label)) {
    if (s.poll) {
      if (printer_poll_abort()) return false;
      continue;
    }
    std::string line = s.text + "\n";
    if (!printer_send(line.c_str(), static_cast<int>(line.size()), s.flush)) break;
  }
  // A printer that went off line ends this printout, not the program: the
  // label the user typed is still there.
  if (!printer_failed()) printer_finish();
  printer_release();
  return true;
}

}  // namespace

void print_label() {
  // The box is up before anything that can wait on a printer (a CUPS
  // server asked for its queue), so that the program is seen at work.
  print_status_open();
  if (printer_open() != 0) {
    print_status_close();
    msg_error(" Printer is not ready. ");
    return;
  }
  pc::printer_job_title(printer_port, print_job_title(current_label));
  pc::printer_card(printer_port, label_card_text(current_label, label_origin()));
  int port = printer_port;  // closing the port forgets it
  if (!send_block(current_label)) return;
  bool failed = printer_failed();
  print_status_close();
  if (failed) {
    msg_error(" Printer is not ready. ");
    return;
  }
  // Both sides of the sheet on a printer that prints one: the inside when
  // the user has put the sheet back.
  if (int edge = pc::printer_second_side_waits(port)) {
    const char* ask = edge == 1 ? " Turn the sheet over its long edge, put it back. Print the inside? (Y/N) "
                                : " Turn the sheet over its short edge, put it back. Print the inside? (Y/N) ";
    if (msg_ask(ask, nullptr) == 1 && !pc::printer_print_held(port))
      msg_error(" Printer is not ready. ");
  }
}
