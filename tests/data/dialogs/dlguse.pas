unit dlguse;
{ Calls another unit's own dialog routines: the calls that the measurement unit cannot take
  stay as they are. }

{$mode objfpc}{$H+}

interface

procedure UseThem;

implementation

uses
  System.UITypes, dlgown;

procedure UseThem;
begin
  WriteLn(MessageDlg('%s and %s', ['a', 'b'], mtInformation, [mbOK], 0));
  WriteLn(MessageDlg('three again', mtWarning, [mbOK]));
end;

end.
