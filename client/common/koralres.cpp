// KORALRES: the resource library of the configuration applet and the status
// tray. Its one export hands out the table.
#include "client/common/resource_table.h"

extern "C" const client::ResTable* KoralResTable() { return &client::koral_resource_table(); }
