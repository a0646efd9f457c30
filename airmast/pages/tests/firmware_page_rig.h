#pragma once
// The manager (main dialog, every page, the firmware page attached) against
// devices emulated on loopback UDP, on the virtual clock, on a /24 of its own.

#include "airmast/pages/firmware_link.h"
#include "airmast/pages/tests/emulated_pages_rig.h"
#include "platform/http/http_download.h"

namespace airmast::testing {

struct FirmwarePageRig : PagesRig {
  FirmwarePageRig()
      : http(loop),
        link(socket, settings, [this] { dlg.ask_password(); }),
        firmware(PageContext{boxes, [] { return std::string_view("Airmast"); }},
                 TabFive::Ports{loop, link, http, [] { return std::string("127.0.0.1"); },
                                [this] { return folder.string() + "/"; }, [this] { return dlg.caption(); },
                                [this] { return pages.device_type(); }}) {
    pages.attach_firmware(&firmware);
    answer_logins("password1");
  }

  // Runs the clock, answering the login dialog whenever it shows.
  void run(double seconds) { run_answering(seconds); }

  platform::CurlDownload http;
  SocketFirmwareLink link;
  TabFive firmware;
};

}  // namespace airmast::testing
