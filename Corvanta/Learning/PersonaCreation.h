#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"
#include "Learning/CloneService.h"
#include "Storage/CloneRole.h"

namespace corvanta {

class StorageManager;

// What the persona sheets need of the persona service: a profile from a link (scraped first) or
// from text already read. Main loop only; the task may fail with CloneServiceError or any other
// exception.
class PersonaProfileBuilder {
public:
    virtual ~PersonaProfileBuilder() = default;
    virtual Task<CloneProfile> buildProfile(std::string source, bool isText) = 0;
};

// The persona service behind the sheets: each profile is built on a worker, with no existing
// profile; the task's cancellation stops the scrape or the model request.
class CloneServiceProfileBuilder : public PersonaProfileBuilder {
public:
    explicit CloneServiceProfileBuilder(std::shared_ptr<const CloneService> service) : service_(std::move(service)) {}
    Task<CloneProfile> buildProfile(std::string source, bool isText) override;

private:
    std::shared_ptr<const CloneService> service_;
};

// The text shown under the create form for a failed persona creation.
std::string roleCreationErrorMessage(const std::exception_ptr& error);

// The name of a persona cloned from a link: the URL's host (as typed), else its last path
// component, else "Cloned Role" / "克隆角色".
std::string roleNameFromLink(std::string_view link, bool isEnglish);
// The name of a persona cloned from a file: the file name without its extension, else (blank)
// "File Role" / "文件角色".
std::string roleNameFromFile(const std::filesystem::path& file, bool isEnglish);

// A persona as edited in the role editor: the name trimmed, prompt and style as typed, the update
// date `now` when prompt or style holds more than white space, else none.
CloneRole editedCloneRole(CloneRole role, std::string_view name, std::string persona, std::string style,
                          TimePoint now);

// ---- Create-role sheet ----------------------------------------------------------------------

enum class CreateRoleMode { clone, custom };

struct CreateRoleState {
    CreateRoleMode mode = CreateRoleMode::clone;
    std::string linkInput;
    std::string customRoleName;
    std::string customPersona;
    std::string customStyle;
    bool isCloning = false;
    std::optional<std::string> statusMessage;
    std::optional<std::string> errorMessage;
    // Set once a creation succeeded: the sheet closes.
    bool dismissed = false;

    friend bool operator==(const CreateRoleState&, const CreateRoleState&) = default;
};

// The create-role sheet's state and actions. A creation started here runs on the loop to its end
// even when the sheet closes meanwhile: the task holds the model, stores and activates the new
// persona, and its state writes reach no view once the sheet is gone. Main loop only.
class CreateRoleModel : public std::enable_shared_from_this<CreateRoleModel> {
public:
    static constexpr std::size_t kMinimumSourceCharacters = 100;

    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storage;
        // May be null: cloning then fails as an invalid service address.
        std::shared_ptr<PersonaProfileBuilder> builder;
        bool isEnglish = true;
        std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
    };
    static std::shared_ptr<CreateRoleModel> create(Dependencies dependencies);

    const CreateRoleState& state() const { return state_.value(); }
    [[nodiscard]] Subscription subscribe(std::function<void(const CreateRoleState&)> callback);
    bool isEnglish() const { return isEnglish_; }

    // Typing and the mode picker; the messages stay.
    void setMode(CreateRoleMode mode);
    void setLinkInput(std::string text);
    void setCustomRoleName(std::string text);
    void setCustomPersona(std::string text);
    void setCustomStyle(std::string text);

    // The link button. Does nothing while a creation runs.
    void createRoleFromLink();
    // A picked file. Does nothing while a creation runs.
    void createRoleFromFile(std::filesystem::path file);
    // The file picker's answer: the picked files, or the picker's error text.
    void handleRoleFileImport(std::variant<std::vector<std::filesystem::path>, std::string> result);
    // The custom mode's add button; completes at once. Does nothing while a creation runs.
    void addCustomRole();

private:
    explicit CreateRoleModel(Dependencies dependencies);
    void update(const std::function<void(CreateRoleState&)>& change);
    void storeCreated(CloneProfile profile, std::string name, std::string status, bool clearLink);
    void fail(const std::exception_ptr& error);
    static Task<void> cloneFromLink(std::shared_ptr<CreateRoleModel> self, std::string link);
    static Task<void> cloneFromFile(std::shared_ptr<CreateRoleModel> self, std::filesystem::path file);

    MainLoop& loop_;
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<PersonaProfileBuilder> builder_;
    bool isEnglish_;
    std::function<TimePoint()> clock_;
    Published<CreateRoleState> state_;
};

// ---- Role manager sheet ---------------------------------------------------------------------

struct RoleManagerState {
    std::optional<CloneRole> editingRole;  // the role whose editor is open
    std::string draftName;
    std::string draftPersona;
    std::string draftStyle;
    bool showCreateRoleSheet = false;

    friend bool operator==(const RoleManagerState&, const RoleManagerState&) = default;
};

// The role manager's state and actions over the persona operations of the store. Main loop only.
class RoleManagerModel {
public:
    RoleManagerModel(std::shared_ptr<StorageManager> storage,
                     std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); });

    const RoleManagerState& state() const { return state_.value(); }
    [[nodiscard]] Subscription subscribe(std::function<void(const RoleManagerState&)> callback);
    StorageManager& storage() const { return *storage_; }

    // The first showing: a persona held only in the older single-persona fields becomes a role.
    void appear();
    void activate(const std::string& id);
    void deleteRole(const std::string& id);
    // Opens the editor with the role's texts as drafts.
    void beginEditing(const CloneRole& role);
    void setDrafts(std::string name, std::string persona, std::string style);
    // Stores the drafts into the edited role (see editedCloneRole) and closes the editor.
    void saveEditing();
    void cancelEditing();
    void setShowCreateRoleSheet(bool shown);

private:
    void update(const std::function<void(RoleManagerState&)>& change);

    std::shared_ptr<StorageManager> storage_;
    std::function<TimePoint()> clock_;
    Published<RoleManagerState> state_;
};

}  // namespace corvanta
