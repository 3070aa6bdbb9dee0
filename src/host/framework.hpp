/// The desktop framework under the host, as log lines name it.
#pragma once

#include <string>

namespace tolvane::host {

/// "GTK <version> with WebKitGTK <version>", the versions of the libraries in use.
std::string framework_description();

}  // namespace tolvane::host
