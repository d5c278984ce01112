// A screenless edit control for driving TEditFilter as the Qt edit will.
#pragma once

#include <algorithm>
#include <string>

#include "controls/filters.h"

namespace korvant::controls::test_support {

class FakeEdit : public IEditControl {
public:
    std::string text;
    int selStart = 0;
    int selLength = 0;
    std::string clipboard;
    int width = 0;
    int averageCharWidth = 0;
    int notifications = 0;
    int notificationsWhileReformatting = 0;
    TEditFilter* filter = nullptr;  // re-read on every change, as the real control does

    std::string Text() const override { return text; }
    void SetText(std::string_view t) override {
        text = t;
        Clamp();
    }
    int SelStart() const override { return selStart; }
    int SelLength() const override { return selLength; }
    void SetSelection(int start, int length) override {
        selStart = start;
        selLength = length;
        Clamp();
    }
    void NotifyChange() override {
        ++notifications;
        if (filter) {
            if (filter->Reformatting()) ++notificationsWhileReformatting;
            filter->Change();
        }
    }
    void CopyToClipboard(std::string_view t) override { clipboard = t; }
    int ClientWidth() const override { return width; }
    int AverageCharWidth() const override { return averageCharWidth; }

private:
    void Clamp() {
        const int n = static_cast<int>(text.size());
        selStart = std::clamp(selStart, 0, n);
        selLength = std::clamp(selLength, 0, n - selStart);
    }
};

// An edit with its filter, wired like the real control.
struct Field {
    FakeEdit edit;
    TEditFilter filter{edit};

    explicit Field(std::string_view mask) {
        edit.filter = &filter;
        filter.SetMask(mask);
    }
};

}  // namespace korvant::controls::test_support
