#pragma once

namespace corvanta {

// What the dashboard's top bar asks of the application shell: the help button opens the feature
// tour, the update button starts an update check. The shell implements it; the dashboard holds no
// other reference to the shell.
class DashboardActions {
public:
    virtual ~DashboardActions() = default;
    virtual void openFeatureDemo() = 0;
    virtual void checkForUpdates() = 0;
};

}  // namespace corvanta
