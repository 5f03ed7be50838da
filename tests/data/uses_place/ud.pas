{$mode objfpc}
unit ud; interface procedure UdProc;

implementation

procedure UdProc;
begin
  Writeln('ud');
end;

end.
