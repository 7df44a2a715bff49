#pragma once
// The shared dropdown: items from records ("id" with "title", or "id" with "name"); failures are error messages,
// shown each time the dropdown fails while no overlay is up.
#include "ui/Form.h"

class QComboBox;

struct FormDropdownOptions {
    QString hint;
    QString value; // the chosen item's id as text; "" shows the hint
    Json items = Json::array();
    TextValidator validator;
    std::function<void(const QString&)> onChange;
    std::optional<int> nameLines; // line limit of "name" labels (1 when none)
    std::optional<int> width;
};

class FormDropdown : public FormField {
    Q_OBJECT
public:
    explicit FormDropdown(const FormDropdownOptions& options, QWidget* parent = nullptr);

    // The chosen id text; "" when nothing is chosen.
    QString value() const;
    // The caller's redraw: the chosen value and the items.
    void setValue(const QString& value);
    void setItems(const Json& items);
    QStringList labels() const;
    QStringList ids() const;
    QComboBox* combo() const { return combo_; }

protected:
    std::optional<QString> check() override;
    void showMessage(const QString& message) override;
    bool repeatsMessage() const override { return true; }
    void applyErrorLook(bool error) override;

private:
    FormDropdownOptions options_;
    QComboBox* combo_ = nullptr;
    bool programmatic_ = false;
};
