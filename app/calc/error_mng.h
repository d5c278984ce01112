// Composes the calculation messages of the status line: the engine's fault texts of the
// alternatives the current page shows, or a free message such as a refused comparison.
#pragma once

#include <string>

namespace korvant::calc {

class TCalcManager;

// Where the composed text goes; the main window's memo implements it. Text is Windows-1252.
class TTextSink {
public:
    virtual ~TTextSink() = default;
    virtual void SetText(const std::string& text) = 0;
};

class TErrorMng {
public:
    // Attaches itself to the OnStatus events of both calculations and becomes the manager's
    // status manager.
    TErrorMng(TTextSink& memo, TCalcManager& manager);
    ~TErrorMng();
    TErrorMng(const TErrorMng&) = delete;
    TErrorMng& operator=(const TErrorMng&) = delete;

    std::string Compose() const;
    void Reset();
    void SetHideLeasing(bool hide);
    void SetHideLaan(bool hide);
    void ShowMessage(const std::string& text);
    void Refresh();
    void OnLeasingStatus();
    void OnLaanStatus();

    bool HideLeasing() const { return HideLeasing_; }
    bool HideLaan() const { return HideLaan_; }
    const std::string& Text() const { return Text_; }

private:
    TTextSink& Memo_;
    TCalcManager& manager_;
    bool HideLeasing_ = false;
    bool HideLaan_ = false;
    std::string Text_;
};

}  // namespace korvant::calc
