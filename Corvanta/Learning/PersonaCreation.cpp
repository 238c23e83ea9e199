#include "Learning/PersonaCreation.h"

#include <QUrl>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Learning/RoleSourceText.h"
#include "Localization/UIText.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

std::string pick(bool isEnglish, const char* english, const char* chinese) { return isEnglish ? english : chinese; }

}  // namespace

std::string roleCreationErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloneServiceError& failure) {
        return failure.userMessage();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string roleNameFromLink(std::string_view link, bool isEnglish) {
    const QString typed = QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size()));
    const QUrl url(typed, QUrl::StrictMode);
    if (url.isValid() && !typed.isEmpty()) {
        const QString host = url.host(QUrl::FullyDecoded);
        if (!host.isEmpty()) {
            // QUrl lower-cases the host; the name keeps the letters as typed.
            const qsizetype at = typed.indexOf(host, 0, Qt::CaseInsensitive);
            return (at >= 0 ? typed.mid(at, host.size()) : host).toStdString();
        }
        const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        if (!segments.isEmpty()) return segments.last().toStdString();
    }
    return pick(isEnglish, "Cloned Role", "克隆角色");
}

std::string roleNameFromFile(const std::filesystem::path& file, bool isEnglish) {
    std::string name = file.filename().stem().string();
    if (text::trimmed(name).empty()) return pick(isEnglish, "File Role", "文件角色");
    return name;
}

CloneRole editedCloneRole(CloneRole role, std::string_view name, std::string persona, std::string style,
                          TimePoint now) {
    role.name = text::trimmed(name);
    const bool hasText = !text::trimmed(persona).empty() || !text::trimmed(style).empty();
    role.systemPrompt = std::move(persona);
    role.languageStyle = std::move(style);
    role.updatedAt = hasText ? std::optional<TimePoint>(now) : std::nullopt;
    return role;
}

// ---- CloneServiceProfileBuilder ---------------------------------------------------------------

Task<CloneProfile> CloneServiceProfileBuilder::buildProfile(std::string source, bool isText) {
    auto build = [service = service_, source = std::move(source), isText](std::stop_token stop) {
        return service->buildCloneProfile(source, isText, std::nullopt, stop);
    };
    co_return co_await onWorker(std::move(build));
}

// ---- CreateRoleModel ------------------------------------------------------------------------

std::shared_ptr<CreateRoleModel> CreateRoleModel::create(Dependencies dependencies) {
    return std::shared_ptr<CreateRoleModel>(new CreateRoleModel(std::move(dependencies)));
}

CreateRoleModel::CreateRoleModel(Dependencies dependencies)
    : loop_(dependencies.loop), storage_(std::move(dependencies.storage)), builder_(std::move(dependencies.builder)),
      isEnglish_(dependencies.isEnglish), clock_(std::move(dependencies.clock)) {}

Subscription CreateRoleModel::subscribe(std::function<void(const CreateRoleState&)> callback) {
    return state_.subscribe(std::move(callback));
}

void CreateRoleModel::update(const std::function<void(CreateRoleState&)>& change) {
    CreateRoleState next = state_.value();
    change(next);
    if (next != state_.value()) state_.set(std::move(next));
}

void CreateRoleModel::setMode(CreateRoleMode mode) {
    update([&](CreateRoleState& s) { s.mode = mode; });
}
void CreateRoleModel::setLinkInput(std::string text) {
    update([&](CreateRoleState& s) { s.linkInput = std::move(text); });
}
void CreateRoleModel::setCustomRoleName(std::string text) {
    update([&](CreateRoleState& s) { s.customRoleName = std::move(text); });
}
void CreateRoleModel::setCustomPersona(std::string text) {
    update([&](CreateRoleState& s) { s.customPersona = std::move(text); });
}
void CreateRoleModel::setCustomStyle(std::string text) {
    update([&](CreateRoleState& s) { s.customStyle = std::move(text); });
}

void CreateRoleModel::createRoleFromLink() {
    if (state().isCloning) return;
    std::string link = text::trimmed(state().linkInput);
    if (link.empty()) {
        update([](CreateRoleState& s) {
            s.errorMessage = uitext::enterAValidLink();
            s.statusMessage.reset();
        });
        return;
    }
    update([](CreateRoleState& s) {
        s.isCloning = true;
        s.errorMessage.reset();
        s.statusMessage.reset();
    });
    spawn(loop_, cloneFromLink(shared_from_this(), std::move(link)));
}

void CreateRoleModel::createRoleFromFile(std::filesystem::path file) {
    if (state().isCloning) return;
    update([](CreateRoleState& s) {
        s.isCloning = true;
        s.errorMessage.reset();
        s.statusMessage.reset();
    });
    spawn(loop_, cloneFromFile(shared_from_this(), std::move(file)));
}

void CreateRoleModel::handleRoleFileImport(std::variant<std::vector<std::filesystem::path>, std::string> result) {
    if (const auto* error = std::get_if<std::string>(&result)) {
        update([&](CreateRoleState& s) {
            s.errorMessage = *error;
            s.statusMessage.reset();
        });
        return;
    }
    const auto& files = std::get<std::vector<std::filesystem::path>>(result);
    if (!files.empty()) createRoleFromFile(files.front());
}

void CreateRoleModel::addCustomRole() {
    if (state().isCloning) return;
    const CreateRoleState& s = state();
    std::string name = text::trimmed(s.customRoleName);
    if (name.empty()) name = pick(isEnglish_, "Custom Role", "自定义角色");
    const bool hasText = !text::trimmed(s.customPersona).empty() || !text::trimmed(s.customStyle).empty();
    CloneRole role{makeUuid(), std::move(name), s.customPersona, s.customStyle,
                   hasText ? std::optional<TimePoint>(clock_()) : std::nullopt};
    storage_->upsertCloneRole(role, true);
    update([&](CreateRoleState& next) {
        next.statusMessage = pick(isEnglish_, "Role added.", "角色已添加。");
        next.errorMessage.reset();
        next.dismissed = true;
    });
}

void CreateRoleModel::storeCreated(CloneProfile profile, std::string name, std::string status, bool clearLink) {
    CloneRole role{makeUuid(), std::move(name), std::move(profile.systemPrompt), std::move(profile.languageStyle),
                   clock_()};
    storage_->upsertCloneRole(role, true);
    update([&](CreateRoleState& s) {
        s.statusMessage = std::move(status);
        if (clearLink) s.linkInput.clear();
        s.isCloning = false;
        s.dismissed = true;
    });
}

void CreateRoleModel::fail(const std::exception_ptr& error) {
    const std::string message = roleCreationErrorMessage(error);
    update([&](CreateRoleState& s) {
        s.errorMessage = message;
        s.isCloning = false;
    });
}

Task<void> CreateRoleModel::cloneFromLink(std::shared_ptr<CreateRoleModel> self, std::string link) {
    std::exception_ptr error;
    try {
        if (!self->builder_) throw CloneServiceError::invalidBaseURL();
        CloneProfile profile = co_await self->builder_->buildProfile(link, false);
        self->storeCreated(std::move(profile), roleNameFromLink(link, self->isEnglish_),
                           pick(self->isEnglish_, "Role created.", "角色已创建。"), true);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) self->fail(error);
}

Task<void> CreateRoleModel::cloneFromFile(std::shared_ptr<CreateRoleModel> self, std::filesystem::path file) {
    std::exception_ptr error;
    try {
        auto read = [file] { return readRoleSourceText(file); };
        const std::string text = text::trimmed(co_await onWorker(std::move(read)));
        if (text::graphemeCount(text) < kMinimumSourceCharacters) {
            throw CloneServiceError::contentTooShort(static_cast<int>(kMinimumSourceCharacters));
        }
        if (!self->builder_) throw CloneServiceError::invalidBaseURL();
        CloneProfile profile = co_await self->builder_->buildProfile(text, true);
        self->storeCreated(std::move(profile), roleNameFromFile(file, self->isEnglish_),
                           pick(self->isEnglish_, "Role created from file.", "角色已从文件创建。"), false);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) self->fail(error);
}

// ---- RoleManagerModel -----------------------------------------------------------------------

RoleManagerModel::RoleManagerModel(std::shared_ptr<StorageManager> storage, std::function<TimePoint()> clock)
    : storage_(std::move(storage)), clock_(std::move(clock)) {}

Subscription RoleManagerModel::subscribe(std::function<void(const RoleManagerState&)> callback) {
    return state_.subscribe(std::move(callback));
}

void RoleManagerModel::update(const std::function<void(RoleManagerState&)>& change) {
    RoleManagerState next = state_.value();
    change(next);
    if (next != state_.value()) state_.set(std::move(next));
}

void RoleManagerModel::appear() { storage_->ensurePrimaryCloneRole(); }

void RoleManagerModel::activate(const std::string& id) { storage_->activateCloneRole(id); }

void RoleManagerModel::deleteRole(const std::string& id) { storage_->deleteCloneRole(id); }

void RoleManagerModel::beginEditing(const CloneRole& role) {
    update([&](RoleManagerState& s) {
        s.draftName = role.name;
        s.draftPersona = role.systemPrompt;
        s.draftStyle = role.languageStyle;
        s.editingRole = role;
    });
}

void RoleManagerModel::setDrafts(std::string name, std::string persona, std::string style) {
    update([&](RoleManagerState& s) {
        s.draftName = std::move(name);
        s.draftPersona = std::move(persona);
        s.draftStyle = std::move(style);
    });
}

void RoleManagerModel::saveEditing() {
    const RoleManagerState& s = state();
    if (!s.editingRole) return;
    storage_->updateCloneRole(editedCloneRole(*s.editingRole, s.draftName, s.draftPersona, s.draftStyle, clock_()));
    update([](RoleManagerState& next) { next.editingRole.reset(); });
}

void RoleManagerModel::cancelEditing() {
    update([](RoleManagerState& s) { s.editingRole.reset(); });
}

void RoleManagerModel::setShowCreateRoleSheet(bool shown) {
    update([&](RoleManagerState& s) { s.showCreateRoleSheet = shown; });
}

}  // namespace corvanta
