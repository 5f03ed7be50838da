unit ugen;
{$mode objfpc}
interface { a generic, whose bodies are
  compiled where it is specialised }
type
  generic TBox<T> = class
    procedure Show;
  end;
implementation
procedure TBox.Show;
begin
  Writeln(SizeOf(T));
end;
end.
