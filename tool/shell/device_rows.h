// The rows of the device list as the list rules see them, so that the rules run without a
// window: the main window adapts its list control, tests use CRowTable.
#pragma once

#include <array>
#include <string>
#include <vector>

class IDeviceRows {
 public:
  virtual ~IDeviceRows() = default;
  virtual int Count() const = 0;
  virtual std::string Text(int row, int column) const = 0;
  virtual void SetText(int row, int column, const std::string& text) = 0;
  virtual void Insert(int row, const std::string& ip) = 0;  // an unchecked row; row = Count() appends
  virtual void Delete(int row) = 0;
  virtual bool Checked(int row) const = 0;
  virtual void SetChecked(int row, bool checked) = 0;
  virtual void SetSelected(int row, bool selected) = 0;
};

// Rows in memory.
class CRowTable final : public IDeviceRows {
 public:
  struct Row {
    std::array<std::string, 4> columns;
    bool checked = false;
    bool selected = false;
  };
  int Count() const override { return static_cast<int>(m_rows.size()); }
  std::string Text(int row, int column) const override;
  void SetText(int row, int column, const std::string& text) override;
  void Insert(int row, const std::string& ip) override;
  void Delete(int row) override;
  bool Checked(int row) const override;
  void SetChecked(int row, bool checked) override;
  void SetSelected(int row, bool selected) override;
  bool Selected(int row) const;

 private:
  bool Valid(int row) const { return row >= 0 && row < Count(); }
  std::vector<Row> m_rows;
};
