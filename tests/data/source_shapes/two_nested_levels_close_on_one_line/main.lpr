program main;
{$mode objfpc}
procedure Run;
  procedure Mid;
    procedure Inner;
    begin
      Writeln('inner');
    end; begin Inner; end; begin
  Mid;
end;
begin
  Run;
end.
