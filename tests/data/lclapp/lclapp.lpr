program lclapp;
{ A small LCL program for the whole road: forms from .lfm files, a timer, a message dialog and
  a loop that lets messages through. }

{$mode objfpc}{$H+}

uses
  Interfaces, Forms, mainunit, secondunit;

begin
  Application.Initialize;
  Application.CreateForm(TMainForm, MainForm);
  Application.CreateForm(TSecondForm, SecondForm);
  Application.Run;
end.
