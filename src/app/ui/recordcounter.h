#pragma once

namespace vellora {

class DataControl;
class RecordEditor;

// The record counter ("      3 of 12"): shown after each move, putting the record set back on a row
// when it stands before the first or past the last, and showing the draft's format in the editor.
class RecordCounter {
public:
    RecordCounter(DataControl& data, RecordEditor& editor) : m_data(data), m_editor(editor) {}
    void show();

private:
    DataControl& m_data;
    RecordEditor& m_editor;
};

} // namespace vellora
