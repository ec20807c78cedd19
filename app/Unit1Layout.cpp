// The stored layout of the main window. Texts are UTF-8 bytes as they stand.
#include "Unit1.h"

const char* const kForm1Layout = R"layout(object Form1: TForm1
  Left = 566
  Top = 334
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = 'Quorvel'
  ClientHeight = 59
  ClientWidth = 196
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 0
    Width = 50
    Height = 16
    Caption = 'Vaše IP:'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
  end
  object Button1: TButton
    Left = 80
    Top = 40
    Width = 49
    Height = 17
    Caption = 'OK'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Edit1: TEdit
    Left = 8
    Top = 16
    Width = 185
    Height = 21
    TabOrder = 1
    Text = '0.0.0.0'
  end
  object IdIPWatch1: TIdIPWatch
    HistoryFilename = 'iphist.dat'
  end
  object TrayIcon1: TTrayIcon
    PopupMenu = PopupMenu1
    Hide = True
    RestoreOn = imDoubleClick
    PopupMenuOn = imMouseDown
  end
  object Timer1: TTimer
    OnTimer = Timer1Timer
  end
  object PopupMenu1: TPopupMenu
    object Exit1: TMenuItem
      Caption = 'Exit'
      OnClick = Exit1Click
    end
    object IP1: TMenuItem
      Caption = 'IP: 0.0.0.0'
      Enabled = False
    end
    object Hostname1: TMenuItem
      Caption = 'hostname:'
      Enabled = False
    end
  end
end
)layout";
