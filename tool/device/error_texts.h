// Texts for the engineer of the client library's result codes.
#pragma once

#include <string>

// Text of the client library's last login error (qzclient_getLastError).
std::string GetQvxErrorText();
std::string QvxErrorText(int code);

// Text of a package upload's failure code (the library's own code or the appliance's verdict).
std::string UpgradeErrorText(int code);
