#pragma once

#include "App/AppState.h"
#include "Platform/Linux/DesktopSession.h"

namespace corvanta {

// The platform services of this Linux session: the X11 backends, the accessibility bus, the
// clipboard, the input method, the Secret Service, speech recognition and the vision analyser.
// Where the session offers no X11 display the X11 backends answer "nothing" instead of failing.
// `secretStore`: the Secret Service store to use (main starts its probe before Qt); null makes one.
PlatformServices makeLinuxPlatform(MainLoop& loop, const DesktopSession& session,
                                   std::shared_ptr<SecretStore> secretStore = nullptr);

}  // namespace corvanta
