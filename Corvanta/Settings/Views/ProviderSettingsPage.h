#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Foundation/Published.h"
#include "Settings/OllamaCloudModels.h"
#include "Settings/ProviderBindings.h"
#include "Kit/Views/KitPainting.h"
#include "Settings/Views/InputSettingsPages.h"

class QMenu;
class QVBoxLayout;

namespace corvanta {

class GlassCardBackground;
class LabeledField;
class SegmentedControl;
class SettingCardToggle;
class SymbolButton;
class WrappedLabel;

// The warning red of the provider sections.
QColor providerWarningColor();
// A provider's colour (its button, switch icon and selected logo).
TextColor providerTint(Provider provider);

// One provider in the picker row: its logo on a round tile (tinted while selected), the name under
// it, and a success dot on the tile's corner while the provider is on. Clicking only selects it.
class ProviderIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double tileSize = 52;

    ProviderIconButton(QString assetName, const QString& title, QWidget* parent = nullptr);
    void setSelected(bool selected);
    // The chosen provider is the checked one; a click leaves the state to the page.
    bool isSelected() const { return isChecked(); }
    void setProviderEnabled(bool enabled);
    bool isProviderEnabled() const { return providerEnabled_; }
    void setTint(TextColor tint);
    QRectF tileRect() const;
    // Where the status dot is drawn (also while hidden).
    QRectF dotRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QString assetName_;
    QImage logo_;
    TextColor tint_ = &DashboardThemePalette::accent;
    bool providerEnabled_ = false;
};

// A card whose feature may be off: dimmed to 0.6 and taking no input while off; highlighted
// while on.
void showCardEnabled(GlassCardBackground& card, bool enabled);

// The section of OpenAI, Gemini or OpenRouter: the switch, the key and model fields on a card,
// the warnings while the provider is on, and the link to the provider's key page.
class ProviderSection : public QWidget {
    Q_OBJECT

public:
    ProviderSection(Provider provider, ProviderBindings& bindings, std::shared_ptr<UrlOpener> urlOpener,
                    QWidget* parent = nullptr);

    Provider provider() const { return provider_; }
    SettingCardToggle* enableToggle() const { return toggle_; }
    GlassCardBackground* card() const { return card_; }
    LabeledField* keyField() const { return key_; }
    const std::vector<LabeledField*>& modelFields() const { return models_; }
    // The warnings shown now, in order.
    QStringList visibleWarnings() const;
    QAbstractButton* keyPageLink() const { return link_; }
    void refresh();

private:
    Provider provider_;
    ProviderBindings& bindings_;
    ProviderKey keyName_;
    std::vector<ProviderModel> modelNames_;
    SettingCardToggle* toggle_;
    GlassCardBackground* card_;
    LabeledField* key_;
    std::vector<LabeledField*> models_;
    std::vector<WrappedLabel*> warnings_;
    QAbstractButton* link_;
};

// The model menu of the Ollama cloud card: the stored model (or "Select model") and a chevron
// on the field glass; its menu lists the loaded names.
class CloudModelMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit CloudModelMenuButton(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

// The Ollama section: switch, cloud/local mode, and the card of the mode: the lazily loaded cloud
// model menu with its refresh button and key, or the local model, endpoint and key. Built anew
// each time the page shows Ollama; destroying it stops a running load.
class OllamaSettingsSection : public QWidget {
    Q_OBJECT

public:
    OllamaSettingsSection(ProviderBindings& bindings, MainLoop& loop, std::shared_ptr<PollinationsService> gateway,
                          QWidget* parent = nullptr);

    SettingCardToggle* enableToggle() const { return toggle_; }
    SegmentedControl* modePicker() const { return mode_; }
    GlassCardBackground* modeCard() const { return modeCard_; }
    GlassCardBackground* providerCard() const { return providerCard_; }
    bool showsCloudCard() const { return cloudShown_; }
    CloudModelMenuButton* modelMenuButton() const { return menuButton_; }
    QMenu* modelMenu() const { return menu_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    LabeledField* cloudKeyField() const { return cloudKey_; }
    LabeledField* localModelField() const { return localModel_; }
    LabeledField* endpointField() const { return endpoint_; }
    LabeledField* localKeyField() const { return localKey_; }
    const OllamaCloudModels& cloudModels() const { return models_; }
    QStringList visibleWarnings() const;
    // The menu's items as shown.
    QStringList menuItems() const;
    void refresh();

private:
    void buildProviderCard();
    void buildCloudCard(QVBoxLayout* column);
    void buildLocalCard(QVBoxLayout* column);
    void rebuildMenu();

    ProviderBindings& bindings_;
    OllamaCloudModels models_;
    QVBoxLayout* column_ = nullptr;
    SettingCardToggle* toggle_ = nullptr;
    SegmentedControl* mode_ = nullptr;
    GlassCardBackground* modeCard_ = nullptr;
    GlassCardBackground* providerCard_ = nullptr;
    bool cloudShown_ = true;
    CloudModelMenuButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    LabeledField* cloudKey_ = nullptr;
    LabeledField* localModel_ = nullptr;
    LabeledField* endpoint_ = nullptr;
    LabeledField* localKey_ = nullptr;
    std::vector<WrappedLabel*> warnings_;  // model empty, key missing, load error
    std::optional<std::vector<std::string>> menuShows_;
    std::optional<bool> menuLoading_;
};

// The Providers page: title, the four-provider picker and the section of the selected provider.
// The selection follows the first provider that is on (OpenRouter, OpenAI, Gemini, Ollama; else
// OpenAI) when the page opens and whenever one of the four switches changes.
class ProviderSettingsPage : public SettingsPageScroll {
    Q_OBJECT

public:
    // The context must carry the storage, the gateway and the loop.
    explicit ProviderSettingsPage(const DashboardContext& context, QWidget* parent = nullptr);
    ~ProviderSettingsPage() override;

    Provider selection() const { return selection_; }
    void select(Provider provider);
    ProviderBindings& bindings() { return bindings_; }
    ProviderIconButton* button(Provider provider) const;
    QWidget* section() const { return section_; }
    void refresh();

private:
    void showSection();
    std::array<bool, 4> switches() const;

    DashboardContext context_;
    ProviderBindings bindings_;
    Provider selection_;
    std::array<bool, 4> observedSwitches_{};
    std::array<ProviderIconButton*, 4> buttons_{};
    QPointer<QWidget> section_;
    Subscription changes_;
};

}  // namespace corvanta
