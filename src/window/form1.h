#pragma once

#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <optional>

#include "midi/midi_out.h"
#include "midi/output_layer.h"
#include "runtime/text_file.h"
#include "toolkit/command_button.h"
#include "toolkit/dispatcher.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/form_window.h"
#include "toolkit/h_scroll_bar.h"
#include "toolkit/key_rectangles.h"
#include "toolkit/key_state.h"
#include "toolkit/label.h"
#include "toolkit/menu_item.h"
#include "toolkit/message_box.h"
#include "toolkit/pointer_drag.h"
#include "toolkit/process.h"
#include "toolkit/timer.h"
#include "window/one_box_per_pass.h"
#include "window/player_state.h"

namespace window {

// The piano's one window: its controls, its start-up and shutdown, the playing state, the
// rules that turn the mouse, the A and S keys and the mute strip into notes, and the
// script player. Controls keep their layout names and are open to the tests.
class Form1 {
 public:
  // What the window meets outside itself; main wires the real ones, tests their fakes.
  struct Platform {
    midi::OutputLayer& output;
    toolkit::MessageBox& messageBox;
    toolkit::KeyState& keyState;
    toolkit::Process& process;
    std::filesystem::path programFolder;
    toolkit::Timer::Clock clock = toolkit::Timer::Clock::Real;
  };

  explicit Form1(const Platform& platform);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Raises Load, then shows the window unless start-up ended the program.
  void Show();

  toolkit::Dispatcher dispatcher;
  toolkit::PointerDrag drag;     // a drag from a key, which holds the pointer
  OneBoxPerPass midiErrorBoxes;  // where midiOut shows its errors
  midi::MidiOut midiOut;
  toolkit::FormWindow form;
  toolkit::MenuItem* mnu_Close;
  toolkit::Label* Label3;
  toolkit::CommandButton* Command2;
  toolkit::CommandButton* Command1;
  QGroupBox* Frame1;
  toolkit::Label* Label4_0;
  toolkit::DropDownList* ComDevies;
  toolkit::Label* Label4_1;
  toolkit::DropDownList* ComSounds;
  QGroupBox* Frame2;
  toolkit::Label* Label7;
  toolkit::HScrollBar* HScroll1;
  toolkit::Label* Label2;
  toolkit::Label* Label5;
  toolkit::HScrollBar* HScroll2;
  toolkit::Label* Label1;
  toolkit::KeyRectangles* Picture1;
  toolkit::Timer Timer1;
  toolkit::Timer Timer2;

  PlayerState state;

 private:
  void CreateControls();
  void ApplyLayout();
  void ConnectHandlers();

  // Start-up, device and instrument choice, shutdown.
  void Form_Load();
  void LoadInstruments();
  void ComDevies_Click();
  void ComSounds_Click();
  void Form_Unload();

  // Transposition and velocity.
  void HScroll1_Change();
  void HScroll2_Change();

  // The key rules.
  void Picture1_DragOver(int16_t Index, float X, float Y, toolkit::KeyRectangles::DragState State);
  void Timer1_Timer();
  void Label1_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
  void Trigger(int16_t& lastKey, int16_t key);

  // The script player.
  void Command2_Click();
  void Timer2_Timer();
  void PlayStep(const std::string& line);
  void EndPerformance();

  toolkit::MessageBox& messageBox_;
  toolkit::KeyState& keyState_;
  std::filesystem::path programFolder_;
  std::optional<runtime::TextFile> script_;
  int scriptLine_ = 0;
};

}  // namespace window
