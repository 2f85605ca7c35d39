// An operation page whose controls are not built yet: an object made from its own template.
#pragma once

#include "res/templates.h"
#include "ui/dialog.h"

class CPendingPage : public ui::CDialog {
 public:
  CPendingPage(int templateId, ui::IUiServices& services) : CDialog(res::Template(templateId), services) {}
};
